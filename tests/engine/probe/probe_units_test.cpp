/*
 * Checks the small conversions that probes rely on, each with inputs and exact expected results,
 * and then whole probes running side by side. The conversions cover proxy port text, probe URLs,
 * Base64 and socket error messages. The concurrent tests share one scripted peer whose page
 * repeats the path asked for, so an outcome delivered to the wrong probe shows as the wrong text.
 * One uses eight threads, the other sixteen coroutines on a single io_context, and both compare
 * only after all the work has ended.
 */
#include "engine/probe/httprequests.h"
#include "engine/probe/proxyport.h"
#include "engine/probe/probe.h"
#include "engine/probe/probeurl.h"
#include "engine/probe/socketerror.h"
#include "tests/engine/probe/probetestsupport.h"
#include "tests/support/scriptedpeer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace sievegate {
namespace {

TEST(ProxyPortNumber, ConvertsTheTextLikeTheProgram) {
    struct Case {
        const char* text;
        std::uint16_t defaultPort;
        std::uint16_t expected;
    };
    // Text that is no number, or is too large like 99999999999, gives the default port. A number
    // that does convert is reduced to 16 bits: 65616 - 65536 = 80, 70000 - 65536 = 4464, and -1
    // becomes 65535. Leading blanks are accepted but trailing ones are not, and both $ and 0x
    // introduce hexadecimal.
    const Case cases[] = {
        {"3128", 8080, 3128},        {"0", 8080, 0},
        {"abc", 8080, 8080},         {"", 1080, 1080},
        {"65616", 8080, 80},         {"70000", 1080, 4464},
        {"-1", 8080, 65535},         {"  8080", 1080, 8080},
        {"8080 ", 1080, 1080},       {"$1F90", 1080, 8080},
        {"0x1f90", 1080, 8080},      {"+81", 1080, 81},
        {"99999999999", 1080, 1080},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proxyPortNumber(c.text, c.defaultPort), c.expected) << '"' << c.text << '"';
}

TEST(ParseProbeUrl, TakesTheUrlApart) {
    struct Case {
        const char* text;
        bool https;
        const char* host;
        std::uint16_t port;
        const char* target;
        const char* authority;
        const char* absolute;
    };
    // The authority leaves out the port only when it is the default of that scheme, so https on
    // port 80 keeps ":80". User info and fragment are dropped, the case of the host is kept, and
    // an IPv6 host loses its brackets in host but not in the authority. Blanks and non-ASCII bytes
    // in the target are percent-encoded byte by byte.
    const Case cases[] = {
        {"http://example.com", false, "example.com", 80, "/", "example.com", "http://example.com/"},
        {"HTTP://Example.com:80/a/b?x=1#top", false, "Example.com", 80, "/a/b?x=1", "Example.com",
         "http://Example.com/a/b?x=1"},
        {"http://user:pw@host:8080?q", false, "host", 8080, "/?q", "host:8080",
         "http://host:8080/?q"},
        {"https://secure.test/", true, "secure.test", 443, "/", "secure.test",
         "https://secure.test/"},
        {"https://secure.test:80/", true, "secure.test", 80, "/", "secure.test:80",
         "https://secure.test:80/"},
        {"http://[::1]:8080/p", false, "::1", 8080, "/p", "[::1]:8080", "http://[::1]:8080/p"},
        {"http://[2001:db8::1]/", false, "2001:db8::1", 80, "/", "[2001:db8::1]",
         "http://[2001:db8::1]/"},
        {"http://h/a b\xc3\xa9", false, "h", 80, "/a%20b%C3%A9", "h", "http://h/a%20b%C3%A9"},
    };
    for (const Case& c : cases) {
        ProbeUrl url;
        ASSERT_EQ(parseProbeUrl(c.text, url), UrlProblem::None) << c.text;
        EXPECT_EQ(url.https, c.https) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.target, c.target) << c.text;
        EXPECT_EQ(url.authority(), c.authority) << c.text;
        EXPECT_EQ(url.absoluteForm(), c.absolute) << c.text;
    }
    // Shared by the failing cases, which look at the returned problem and not at what is left in
    // the url.
    ProbeUrl url;
    EXPECT_EQ(parseProbeUrl("ftp://host/", url), UrlProblem::UnknownScheme);
    EXPECT_EQ(parseProbeUrl("example.com", url), UrlProblem::UnknownScheme);
    EXPECT_EQ(parseProbeUrl("http:///path", url), UrlProblem::NoHost);
    EXPECT_EQ(parseProbeUrl("http://host:99999/", url), UrlProblem::BadPort);
    EXPECT_EQ(parseProbeUrl("http://host:8o/", url), UrlProblem::BadPort);
}

TEST(Base64Text, EncodesLikeRfc4648) {
    // Lengths 0 to 6 go through every padding case twice. The last entry is a user:password pair
    // with both halves empty: 0x3A splits into 001110 and 10 padded to 100000, which are 14 and
    // 32, hence "Og==".
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {":", "Og=="},
    };
    for (auto [text, encoded] : cases)
        EXPECT_EQ(base64Text(text), encoded) << text;
}

TEST(SocketErrorMessage, UsesTheWindowsSocketsNumbersAndTexts) {
    // The system's errno is translated to a Winsock number first, and the message is looked up by
    // that number.
    EXPECT_EQ(socketErrorMessage(winsockErrorNumber(ECONNREFUSED)),
              "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(socketErrorMessage(winsockErrorNumber(ECONNRESET)),
              "Socket Error # 10054\r\nConnection reset by peer.");
    EXPECT_EQ(socketErrorMessage(winsockErrorNumber(ETIMEDOUT)),
              "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_EQ(socketErrorMessage(winsockErrorNumber(EHOSTUNREACH)),
              "Socket Error # 10065\r\nNo route to host.");
    EXPECT_EQ(socketErrorMessage(winsockErrorNumber(ENOTEMPTY)),
              "Socket Error # 10066\r\nDirectory not empty");
    EXPECT_EQ(socketErrorMessage(hostNotFoundError), "Socket Error # 11001\r\nHost not found.");
    // A number without a text still gets the heading and the line break, with nothing after it.
    EXPECT_EQ(socketErrorMessage(12345), "Socket Error # 12345\r\n");
}

} // namespace
} // namespace sievegate

namespace sievegate {
namespace {

using namespace testsupport;

// Gives each connection a page naming the request's path, so a mixed-up result shows.
void answerWithThePath(PeerConnection& connection) {
    std::string request = connection.readUntil("\r\n\r\n");
    // Skips the four characters of "GET " and stops at the next blank. In "GET /3-7 HTTP/1.1" that
    // blank is at 8, so 8 - 4 = 4 characters give "/3-7".
    std::string path = request.substr(4, request.find(' ', 4) - 4);
    connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(path.size()) +
                    "\r\n\r\n" + path);
    connection.drain();
}

TEST(ProbeThreads, ManyProbesAtOnceKeepTheirOwnResults) {
    ScriptedPeer peer(answerWithThePath);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run. The peer and
        // the counter are captured by reference and stay alive until the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                std::string path = "/" + std::to_string(t) + "-" + std::to_string(i);
                if (probeProxy(testRequest(loopbackUrl(peer.port(), path))) != page(path))
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

// Many probes on one io_context, each started from a request that is gone before
// the context runs: every coroutine keeps its own request.
TEST(ProbeThreads, ProbesOnOneContextOwnTheirRequests) {
    ScriptedPeer peer(answerWithThePath);
    boost::asio::io_context context;
    // Sized before any probe is spawned, as each handler writes to its own index through a
    // reference to this vector.
    std::vector<ProbeOutcome> outcomes(16);
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        boost::asio::co_spawn(
            context, runProbe(testRequest(loopbackUrl(peer.port(), "/" + std::to_string(i)))),
            [&outcomes, i](std::exception_ptr, ProbeOutcome outcome) {
                outcomes[i] = std::move(outcome);
            });
    // Returns once no work is left, so every handler has stored its outcome by then. Only this
    // thread runs the context, which is why the vector needs no lock.
    context.run();
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        EXPECT_EQ(outcomes[i], page("/" + std::to_string(i)));
}

} // namespace
} // namespace sievegate
