/*
 * Checks how a judge's page is turned into one common answer: the address it saw, the headers it
 * received and whether the page shows headers at all. Pages in several forms, from JSON and CGI
 * listings to a bare address, go through the same reader, and a page of no known form gives no
 * answer. A second test covers the writing of addresses in one canonical form.
 */
#include "engine/facts/judgeanswer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sievegate {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(JudgeAnswerTest, FormsOfJudgePages) {
    struct Case {
        const char* name;
        std::string page;
        std::optional<JudgeAnswer> expected;
    };
    const std::vector<Case> cases = {
        {"own judge",
         R"({"judge":"sievegate-judge","remote_address":"127.0.0.5","remote_port":4711,)"
         R"("method":"GET","target":"/","version":"1.1",)"
         R"("headers":[["Host","j:80"],["Via","1.1 a"],["Via","1.1 b"]]})",
         JudgeAnswer{"127.0.0.5", Headers{{"Host", "j:80"}, {"Via", "1.1 a"}, {"Via", "1.1 b"}},
                     true}},
        {"own judge, pairs of another shape skipped",
         R"({"remote_address":"::1","headers":[["Host"],["A",1],["B","x"]]})",
         JudgeAnswer{"::1", Headers{{"B", "x"}}, true}},
        {"own judge without headers array", R"({"remote_address":"::1","headers":{}})",
         std::nullopt},
        {"echo service",
         "{\n  \"headers\": {\"Host\": \"h\", \"Via\": \"1.1 p\"},\n  \"origin\": "
         "\"203.0.113.9\"\n}\n",
         JudgeAnswer{"203.0.113.9", Headers{{"Host", "h"}, {"Via", "1.1 p"}}, true}},
        {"echo service with a forwarded list",
         R"({"origin":"10.0.0.1, 198.51.100.2 , 203.0.113.9"})",
         JudgeAnswer{"203.0.113.9", Headers{{"X-Forwarded-For", "10.0.0.1, 198.51.100.2"}}, false}},
        {"CGI variables",
         "<html><body><pre>\nREMOTE_ADDR = 127.0.0.9\nREMOTE_PORT = 5555\n"
         "HTTP_HOST = judge\nHTTP_X_FORWARDED_FOR = 127.0.0.1\nHTTP_VIA = 1.1 squid\n"
         "REQUEST_METHOD = GET\n</pre></body></html>",
         JudgeAnswer{
             "127.0.0.9",
             Headers{{"Host", "judge"}, {"X-Forwarded-For", "127.0.0.1"}, {"Via", "1.1 squid"}},
             true}},
        {"CGI variables in table cells",
         "<tr><td>REMOTE_ADDR</td><td>=</td><td>192.0.2.1</td></tr>\r\n"
         "<tr><td>HTTP_PROXY_CONNECTION</td><td>=</td><td>keep-alive</td></tr>",
         JudgeAnswer{"192.0.2.1", Headers{{"Proxy-Connection", "keep-alive"}}, true}},
        {"CGI variables of a template, absent headers empty",
         "REMOTE_ADDR = 127.0.0.9\nHTTP_VIA = \nHTTP_X_FORWARDED_FOR =\nHTTP_HOST = j\n",
         JudgeAnswer{"127.0.0.9", Headers{{"Host", "j"}}, true}},
        {"CGI variables without REMOTE_ADDR", "HTTP_VIA = 1.1 squid\n", std::nullopt},
        {"address alone", " 192.0.2.7\r\n", JudgeAnswer{"192.0.2.7", {}, false}},
        {"IPv6 address alone", "2001:db8::7\n", JudgeAnswer{"2001:db8::7", {}, false}},
        {"address with a port is no answer", "192.0.2.7:80", std::nullopt},
        {"ordinary page", "<html><body>Example Domain</body></html>", std::nullopt},
        {"JSON of another kind", R"({"ip":"192.0.2.1"})", std::nullopt},
        {"broken JSON", R"({"origin":"192.0.2.1")", std::nullopt},
        {"empty page", "", std::nullopt},
    };
    // Compares the whole optional: either both are empty, or address, headers in their order and
    // the flag all agree.
    for (const Case& c : cases)
        EXPECT_EQ(readJudgeAnswer(c.page), c.expected) << c.name;
}

TEST(JudgeAnswerTest, CanonicalAddresses) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"127.0.0.1", "127.0.0.1"},
        {" 127.0.0.1:8080 ", "127.0.0.1"},
        {"[::1]:80", "::1"},
        {"[2001:DB8::1]", "2001:db8::1"},
        {"2001:0db8:0:0::1", "2001:db8::1"},
        {"::ffff:192.0.2.1", "192.0.2.1"},
        {"unknown", std::nullopt},
        {"example.com", std::nullopt},
        {"[::1", std::nullopt},
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
    };
    // The canonical form is compared as text, so two spellings of one address, such as
    // [2001:DB8::1] and 2001:0db8:0:0::1, must come out identical.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(canonicalAddress(text), expected) << text;
}

} // namespace
} // namespace sievegate
