/*
 * Checks the reader that turns the bytes of a connection into request heads, without any socket.
 * The feed function plays the connection: it copies text into the buffer space the reader offers
 * and commits it until the reader reports a complete head, a failure or the end of the text. The
 * tables of good and bad heads are run with several piece sizes, because a verdict must not depend
 * on how the bytes were split. The later tests cover what outlasts one head: waiting for more,
 * requests that arrive together, and the size limit.
 */
#include "engine/judge/requestheadreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace sievegate {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;
using Outcome = RequestHeadReader::Outcome;

// Feeds text in pieces of at most piece bytes until the reader decides.
Outcome feed(RequestHeadReader& reader, std::string_view text, std::size_t piece) {
    // Empty text returns this without touching the reader.
    Outcome outcome = Outcome::NeedMore;
    while (!text.empty() && outcome == Outcome::NeedMore) {
        // Asked for again in each round, as a commit changes how much room is left and may move
        // it.
        const std::span<char> space = reader.space();
        // The reader may offer less room than the piece, so the smallest of the three counts. Text
        // left over once the reader has decided is dropped, not fed later.
        const std::size_t count = std::min({piece, text.size(), space.size()});
        std::memcpy(space.data(), text.data(), count);
        text.remove_prefix(count);
        // The bytes are already in the reader's own buffer; commit only says how many of them are
        // new and lets it look for the end of the head.
        outcome = reader.commit(count);
    }
    return outcome;
}

// A head that must be read, with the parts expected from it. Only the minor version is listed,
// since every row is HTTP/1.x.
struct HeadCase {
    const char* name;
    std::string bytes;
    std::string method;
    std::string target;
    int minor;
    Headers headers;
    bool keepAlive;
};

// Values are expected as the raw bytes that came, so \xe9 stays as it is at this level. Header
// names keep their spelling, yet their meaning ignores case: hOsT satisfies the need for a Host.
// In Connection, close counts also as one item of a list such as "foo, close", and Keep-Alive in
// any case.
std::vector<HeadCase> headCases() {
    return {
        {"plain", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", "GET", "/", 1, {{"Host", "a"}}, true},
        {"order, spelling and duplicates kept",
         "GET /x?y=1 HTTP/1.1\r\nhOsT: a\r\nVia: 1.1 squid\r\nX-Dup: 1\r\nx-dup: 2\r\n\r\n",
         "GET",
         "/x?y=1",
         1,
         {{"hOsT", "a"}, {"Via", "1.1 squid"}, {"X-Dup", "1"}, {"x-dup", "2"}},
         true},
        {"blanks around values dropped, inner ones kept",
         "GET / HTTP/1.1\r\nHost:a\r\nX:  \t two  words \t\r\nEmpty:\r\n\r\n", "GET", "/", 1,
         Headers{{"Host", "a"}, {"X", "two  words"}, {"Empty", ""}}, true},
        {"bare LF line ends", "GET / HTTP/1.1\nHost: a\n\n", "GET", "/", 1, {{"Host", "a"}}, true},
        {"blank lines before the request line",
         "\r\n\r\n\nGET / HTTP/1.1\r\nHost: a\r\n\r\n",
         "GET",
         "/",
         1,
         {{"Host", "a"}},
         true},
        {"bytes above ASCII in a value and the target",
         "GET /caf\xc3\xa9 HTTP/1.1\r\nHost: a\r\nX: caf\xe9\r\n\r\n", "GET", "/caf\xc3\xa9", 1,
         Headers{{"Host", "a"}, {"X", "caf\xe9"}}, true},
        {"HTTP/1.0 closes", "GET / HTTP/1.0\r\n\r\n", "GET", "/", 0, {}, false},
        {"HTTP/1.0 asks for keep-alive",
         "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n",
         "GET",
         "/",
         0,
         {{"Connection", "Keep-Alive"}},
         true},
        {"HTTP/1.1 asks to close", "HEAD / HTTP/1.1\r\nHost: a\r\nConnection: foo, close\r\n\r\n",
         "HEAD", "/", 1, Headers{{"Host", "a"}, {"Connection", "foo, close"}}, false},
        {"other methods are read",
         "DELETE * HTTP/1.1\r\nHost: a\r\n\r\n",
         "DELETE",
         "*",
         1,
         {{"Host", "a"}},
         true},
        {"Content-Length 0 is no body", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n",
         "GET", "/", 1, Headers{{"Host", "a"}, {"Content-Length", "0"}}, true},

    };
}

// A head that must be refused; failure is the HTTP status to answer with.
struct FailureCase {
    const char* name;
    std::string bytes;
    unsigned failure;
};

// The status separates three kinds: 400 for a head that breaks the syntax or contradicts itself,
// 413 for a sound head that announces a body, 505 for a well-formed but unknown version. So "5, 5"
// is one length said twice and gives 413, while 0 and 5 disagree and give 400. The row with a NUL
// passes its length, 35, because a string made from the bare literal would end at the NUL after 29
// bytes.
std::vector<FailureCase> failureCases() {
    return {
        {"no version", "GET /\r\n\r\n", 400},
        {"two blanks in the request line", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"blank after the version", "GET / HTTP/1.1 \r\nHost: a\r\n\r\n", 400},
        {"lower-case protocol", "GET / http/1.1\r\nHost: a\r\n\r\n", 400},
        {"method with a slash", "G/T / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"control byte in the target", std::string("GET /\x01 HTTP/1.1\r\nHost: a\r\n\r\n"), 400},
        {"blank before the colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400},
        {"header without a colon", "GET / HTTP/1.1\r\nHost: a\r\nVia\r\n\r\n", 400},
        {"folded line", "GET / HTTP/1.1\r\nHost: a\r\nX: a\r\n  b\r\n\r\n", 400},
        {"NUL in a value", std::string("GET / HTTP/1.1\r\nHost: a\r\nX: a\0b\r\n\r\n", 35), 400},
        {"bare CR in a value", "GET / HTTP/1.1\r\nHost: a\r\nX: a\rb\r\n\r\n", 400},
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\nVia: x\r\n\r\n", 400},
        {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"Content-Length not a number", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 1x\r\n\r\n",
         400},
        {"Content-Length with a sign", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: +0\r\n\r\n",
         400},
        {"two different lengths",
         "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\n", 400},
        {"chunked in HTTP/1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"a body by length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello", 413},
        {"a body by the same length twice",
         "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5, 5\r\n\r\nhello", 413},
        {"a chunked body",
         "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 413},
        {"HTTP/2.0 in text", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505},
    };
}

// In one piece, byte by byte, and in pieces that split CR LF pairs.
constexpr std::size_t pieceSizes[] = {65536, 1, 3};

TEST(RequestHeadReader, RefusesMalformedHeadsWhateverTheirPieces) {
    for (const FailureCase& c : failureCases()) {
        for (const std::size_t piece : pieceSizes) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            RequestHeadReader reader;
            // An assertion, since failure() is only worth asking once the reader has failed. It
            // ends the whole test, so later rows are not tried.
            ASSERT_EQ(feed(reader, c.bytes, piece), Outcome::Failed);
            EXPECT_EQ(reader.failure(), c.failure);
        }
    }
}

// The same heads must give equal requests in all piece sizes, down to single bytes, where every
// line end is split.
TEST(RequestHeadReader, ReadsHeadsWhateverTheirPieces) {
    for (const HeadCase& c : headCases()) {
        for (const std::size_t piece : pieceSizes) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            RequestHeadReader reader;
            ASSERT_EQ(feed(reader, c.bytes, piece), Outcome::Complete);
            const JudgeRequest& request = reader.request();
            EXPECT_EQ(request.method, c.method);
            EXPECT_EQ(request.target, c.target);
            EXPECT_EQ(request.versionMajor, 1);
            EXPECT_EQ(request.versionMinor, c.minor);
            // Compares the pairs in sequence, so order, duplicates and spelling all count.
            EXPECT_EQ(request.headers, c.headers);
            EXPECT_EQ(request.keepAlive, c.keepAlive);
        }
    }
}

TEST(RequestHeadReader, WaitsForTheEmptyLineThatEndsTheHead) {
    // Each text stops short of a full head. The fifth lacks just the final LF; the last has only
    // blank lines, which are skipped before a request line and must not pass for the end of a
    // head.
    for (const std::string partial :
         {"", "GET / HTTP/1.1", "GET / HTTP/1.1\r\n", "GET / HTTP/1.1\r\nHost: a\r\n",
          "GET / HTTP/1.1\r\nHost: a\r\n\r", "\r\n\r\n"}) {
        SCOPED_TRACE(partial);
        RequestHeadReader reader;
        EXPECT_EQ(feed(reader, partial, 65536), Outcome::NeedMore);
    }
}

TEST(RequestHeadReader, KeepsPipelinedRequestsForTheirTurn) {
    RequestHeadReader reader;
    // One full GET, one full HEAD and the first 8 bytes of a third request, 69 bytes in all. They
    // have to go in with a single commit, because feed stops at the first complete head and drops
    // what it has not yet copied.
    const std::string two = "GET /one HTTP/1.1\r\nHost: a\r\n\r\n"
                            "HEAD /two HTTP/1.1\r\nHost: b\r\n\r\nGET /thr";
    ASSERT_EQ(feed(reader, two, 65536), Outcome::Complete);
    EXPECT_EQ(reader.request().target, "/one");
    EXPECT_TRUE(reader.space().empty()) << "no reading while a head waits for its answer";
    // The order matters: consume lets go of the answered head, then resume looks at the bytes
    // already held without waiting for new ones.
    reader.consume();
    ASSERT_EQ(reader.resume(), Outcome::Complete);
    EXPECT_EQ(reader.request().method, "HEAD");
    EXPECT_EQ(reader.request().target, "/two");
    // Only the second head's own header; nothing of the first may remain.
    EXPECT_EQ(reader.request().headers, (Headers{{"Host", "b"}}));
    reader.consume();
    EXPECT_EQ(reader.resume(), Outcome::NeedMore);
    // The 8 bytes of the third request are there, which tells this state from a connection that is
    // merely idle.
    EXPECT_TRUE(reader.started());
    // Joins the kept "GET /thr" to make "/three".
    ASSERT_EQ(feed(reader, "ee HTTP/1.1\r\nHost: c\r\n\r\n", 65536), Outcome::Complete);
    EXPECT_EQ(reader.request().target, "/three");
}

// A head with a header padded so that the whole head takes size bytes.
std::string headOfSize(std::size_t size) {
    // 36 bytes without padding, so size must be at least that: the subtraction below is unsigned
    // and would wrap.
    std::string head = "GET / HTTP/1.1\r\nHost: a\r\nX-Pad: \r\n\r\n";
    // The 7 is the length of "X-Pad: ", which puts the padding right behind the blank. For size
    // 100, 64 letters go in.
    head.insert(head.find("X-Pad: ") + 7, size - head.size(), 'p');
    return head;
}

TEST(RequestHeadReader, TakesHeadsUpToTheLimitAndRefusesLongerOnes) {
    constexpr std::size_t limit = RequestHeadReader::headLimit;
    struct Case {
        std::string bytes;
        Outcome outcome;
    };
    // The row of G bytes has no line end at all, so the limit must also hold while the reader is
    // still looking for one. In the last row, 2 bytes of blank line and limit - 1 of head make
    // limit + 1.
    const Case cases[] = {
        {headOfSize(limit), Outcome::Complete},
        {headOfSize(limit + 1), Outcome::Failed},
        {std::string(limit + 100, 'G'), Outcome::Failed},
        // Blank lines before a head count to its size.
        {"\r\n" + headOfSize(limit - 1), Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        RequestHeadReader reader;
        // Smaller pieces make the buffer fill over several commits, as it would from a network.
        ASSERT_EQ(feed(reader, c.bytes, 4096), c.outcome);
        if (c.outcome == Outcome::Failed) {
            EXPECT_EQ(reader.failure(), 431u);
        }
    }
}

} // namespace
} // namespace sievegate
