/*
 * Checks the bytes of the judge's HTTP answers: the JSON page that reports a request back, the
 * head alone for HEAD, and the plain-text errors. The writers put a whole answer into a string;
 * split() takes it apart into status line, fields and body, and field() fetches one field while
 * checking that it occurs exactly once.
 */
#include "engine/judge/judgeanswer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace sievegate {
namespace {

struct RawAnswer {
    std::string statusLine;
    // A multimap keeps repeated fields, so that field() can notice a duplicate. Names are compared
    // with their letter case.
    std::multimap<std::string, std::string> fields;
    std::string body;
};

RawAnswer split(const std::string& answer) {
    RawAnswer raw;
    const std::size_t end = answer.find("\r\n\r\n");
    EXPECT_NE(end, std::string::npos);
    raw.body = answer.substr(end + 4);
    // Keeps the CRLF of the last field line, so that each line in head ends with one. In "HTTP/1.1
    // 200 OK\r\nA: b\r\n\r\n" the blank line is found at 21 and head is 23 long; the loop reads
    // "A: b" from 17 to 21, then stops at 23.
    std::string head = answer.substr(0, end + 2);
    std::size_t at = head.find("\r\n");
    raw.statusLine = head.substr(0, at);
    for (at += 2; at < head.size();) {
        const std::size_t lineEnd = head.find("\r\n", at);
        const std::string line = head.substr(at, lineEnd - at);
        const std::size_t colon = line.find(": ");
        raw.fields.emplace(line.substr(0, colon), line.substr(colon + 2));
        at = lineEnd + 2;
    }
    return raw;
}

// A missing field fails the count and gives an empty string, so the test can go on without
// dereferencing end().
std::string field(const RawAnswer& raw, const std::string& name) {
    EXPECT_EQ(raw.fields.count(name), 1u) << name;
    const auto found = raw.fields.find(name);
    return found == raw.fields.end() ? std::string() : found->second;
}

TEST(JudgeAnswer, PeerAddressesAreWrittenBare) {
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.5", "127.0.0.5"},
        {"::1", "::1"},
        {"2001:db8::7", "2001:db8::7"},
        {"::ffff:192.0.2.9", "192.0.2.9"}, // an IPv4 peer on an IPv6 socket
    };
    for (const auto& [address, text] : cases)
        EXPECT_EQ(peerAddressText(boost::asio::ip::make_address(address)), text);
}

TEST(JudgeAnswer, PageTellsWhatArrivedInItsFixedShape) {
    JudgeRequest request;
    request.method = "GET";
    request.target = "/p?q=<b>";
    // The request's version shows up in the page as "1.0", while the status line stays HTTP/1.1.
    request.versionMinor = 0;
    // Headers come back as an array of pairs, which keeps order, repeats and letter case (Via and
    // via). The lone byte e9 is not valid UTF-8 and becomes U+FFFD, the bytes ef bf bd; the quote
    // and the backslash get JSON escapes.
    request.headers = {{"Host", "127.0.0.1:8080"},
                       {"Via", "1.1 squid"},
                       {"via", "2"},
                       {"X-Latin1", "caf\xe9"},
                       {"Quote", "\"\\"}};
    std::string answer;
    writeJudgeAnswer(answer, request, "127.0.0.5", 41234, true);
    const RawAnswer raw = split(answer);
    EXPECT_EQ(raw.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(field(raw, "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(field(raw, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(field(raw, "Cache-Control"), "no-store");
    EXPECT_EQ(field(raw, "Connection"), "keep-alive");
    EXPECT_EQ(field(raw, "Content-Length"), std::to_string(raw.body.size()));
    EXPECT_EQ(raw.body,
              "{\"judge\":\"sievegate-judge\",\"remote_address\":\"127.0.0.5\","
              "\"remote_port\":41234,\"method\":\"GET\",\"target\":\"/p?q=<b>\","
              "\"version\":\"1.0\",\"headers\":[[\"Host\",\"127.0.0.1:8080\"],"
              "[\"Via\",\"1.1 squid\"],[\"via\",\"2\"],[\"X-Latin1\",\"caf\xef\xbf\xbd\"],"
              "[\"Quote\",\"\\\"\\\\\"]]}");
    EXPECT_TRUE(nlohmann::json::accept(raw.body));

    // HEAD: the same head with the length of its page, and no page.
    request.method = "HEAD";
    std::string headAnswer;
    writeJudgeAnswer(headAnswer, request, "127.0.0.5", 41234, false);
    const RawAnswer headRaw = split(headAnswer);
    EXPECT_EQ(headRaw.body, "");
    // The page names the method, and HEAD is one letter longer than GET; the rest of the page is
    // the same.
    EXPECT_EQ(field(headRaw, "Content-Length"), std::to_string(raw.body.size() + 1)); // "HEAD"
    EXPECT_EQ(field(headRaw, "Connection"), "close");
}

TEST(JudgeAnswer, ErrorAnswersArePlainTextOfTheirOwn) {
    struct Case {
        unsigned status;
        const char* statusLine;
    };
    const Case cases[] = {
        {400, "HTTP/1.1 400 Bad Request"},
        {405, "HTTP/1.1 405 Method Not Allowed"},
        {413, "HTTP/1.1 413 Content Too Large"},
        {431, "HTTP/1.1 431 Request Header Fields Too Large"},
        {505, "HTTP/1.1 505 HTTP Version Not Supported"},
    };
    for (const Case& c : cases) {
        // Both values run for each status, since Connection must follow the argument whatever the
        // error.
        for (const bool keepAlive : {false, true}) {
            SCOPED_TRACE(c.statusLine);
            std::string answer;
            writeErrorAnswer(answer, c.status, keepAlive);
            const RawAnswer raw = split(answer);
            EXPECT_EQ(raw.statusLine, c.statusLine);
            EXPECT_EQ(field(raw, "Content-Type"), "text/plain; charset=utf-8");
            EXPECT_EQ(field(raw, "X-Content-Type-Options"), "nosniff");
            EXPECT_EQ(field(raw, "Content-Length"), std::to_string(raw.body.size()));
            EXPECT_EQ(field(raw, "Connection"), keepAlive ? "keep-alive" : "close");
            // Counted here rather than fetched with field(), which would fail for the statuses
            // that must not carry it.
            EXPECT_EQ(raw.fields.count("Allow"), c.status == 405 ? 1u : 0u);
            if (c.status == 405) {
                EXPECT_EQ(field(raw, "Allow"), "GET, HEAD");
            }
            EXPECT_FALSE(raw.body.empty());
        }
    }
}

} // namespace
} // namespace sievegate
