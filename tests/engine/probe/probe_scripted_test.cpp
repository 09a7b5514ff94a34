// The probe's HTTP side against scripted peers: the exact request bytes, the
// ways a response can end, and the failures real servers won't produce on demand.
#include "tests/engine/probe/probetestsupport.h"
#include "tests/support/scriptedpeer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace sievegate {
namespace {

using namespace testsupport;

TEST(ProbeRequestBytes, AreExactForEveryRoute) {
    struct Case {
        const char* name;
        const char* url; // {port}: the peer's port
        const char* protocol;
        bool viaProxy; // Host is the peer, else empty (direct)
        const char* username;
        const char* password;
        const char* userAgent;
        bool ipv6Peer;
        const char* expected;
    };
    const std::string accept = acceptLine;
    const Case cases[] = {
        {"direct", "http://127.0.0.1:{port}/path?q=1#frag", "http", false, "", "", testAgent, false,
         "GET /path?q=1 HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n{accept}User-Agent: "
         "TestAgent/1.0\r\n\r\n"},
        {"direct without user agent", "http://127.0.0.1:{port}", "http", false, "", "", "", false,
         "GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n{accept}\r\n"},
        {"direct IPv6 literal", "http://[::1]:{port}/six", "http", false, "", "", testAgent, true,
         "GET /six HTTP/1.1\r\nHost: [::1]:{port}\r\n{accept}User-Agent: TestAgent/1.0\r\n\r\n"},
        {"proxy without credentials", "http://origin.test/x?y", "http", true, "", "", testAgent,
         false,
         "GET http://origin.test/x?y HTTP/1.1\r\nHost: origin.test\r\n{accept}User-Agent: "
         "TestAgent/1.0\r\nProxy-Authorization: Basic Og==\r\n\r\n"},
        {"proxy with UTF-8 credentials", "http://user:pw@origin.test:8081/", "http", true,
         "j\xc3\xbcrgen", "p\xc3\xa4ss:word", testAgent, false,
         "GET http://origin.test:8081/ HTTP/1.1\r\nHost: origin.test:8081\r\n{accept}User-Agent: "
         "TestAgent/1.0\r\nProxy-Authorization: Basic asO8cmdlbjpww6Rzczp3b3Jk\r\n\r\n"},
        {"proxy to IPv6 literal", "http://[::1]:8080/", "http", true, "u", "", "", false,
         "GET http://[::1]:8080/ HTTP/1.1\r\nHost: [::1]:8080\r\n{accept}"
         "Proxy-Authorization: Basic dTo=\r\n\r\n"},
        {"empty host fetches directly", "http://127.0.0.1:{port}/", "http", false, "u", "p",
         testAgent, false,
         "GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n{accept}User-Agent: TestAgent/1.0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer(scripts::answer(okResponse), c.ipv6Peer);
        std::string expected = withPort(c.expected, peer.port());
        expected.replace(expected.find("{accept}"), 8, accept);
        ProbeRequest request =
            testRequest(withPort(c.url, peer.port()), c.protocol, c.viaProxy ? "127.0.0.1" : "",
                        peer.portText(), c.username, c.password);
        request.userAgent = c.userAgent;
        EXPECT_EQ(probeProxy(request), page("ok")) << c.name;
        ASSERT_EQ(peer.received().size(), 1u) << c.name;
        EXPECT_EQ(peer.received()[0], expected) << c.name;
    }
}

TEST(ProbeRequestBytes, UnknownProtocolFetchesDirectly) {
    ScriptedPeer peer(scripts::answer(okResponse));
    EXPECT_EQ(probeProxy(testRequest(loopbackUrl(peer.port()), "ftp", "127.0.0.1", "1")),
              page("ok"));
    ASSERT_EQ(peer.received().size(), 1u);
    EXPECT_EQ(peer.received()[0].substr(0, 16), "GET / HTTP/1.1\r\n");
}

TEST(ProbeResponses, EndAndFailAsHttpSays) {
    struct Case {
        const char* name;
        std::string response;
        bool closeAfter; // the body ends with the connection
        ProbeOutcome expected;
    };
    const Case cases[] = {
        {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false,
         page("hello")},
        {"100 continue first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
         page("ok")},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n "
         "world\r\n0\r\n\r\n",
         false, page("hello world")},
        {"close delimited", "HTTP/1.0 200 OK\r\n\r\nuntil the end", true, page("until the end")},
        {"empty body", "HTTP/1.1 204 No Content\r\n\r\n", false, page("")},
        // Heads that bend the CR LF grammar still carry a page.
        {"bare LF line ends", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false, page("ok")},
        {"mixed line ends", "HTTP/1.1 200 OK\r\nContent-Length: 2\n\r\nok", false, page("ok")},
        {"empty lines before the status line",
         "\r\n\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, page("ok")},
        {"100 continue, then an empty line",
         "HTTP/1.1 100 Continue\r\n\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
         page("ok")},
        {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", false, page("ok")},
        {"no reason phrase, refused", "HTTP/1.1 403\r\nContent-Length: 0\r\n\r\n", false,
         failure("HTTP/1.1 403")},
        {"no charset is Latin-1", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n\xe9", false,
         page("\xc3\xa9")},
        {"redirect not followed",
         "HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.0.1/\r\nContent-Length: "
         "0\r\n\r\n",
         false, failure("HTTP/1.1 301 Moved Permanently")},
        {"status line as received", "HTTP/1.0 404  Not  Found\r\nContent-Length: 0\r\n\r\n", false,
         failure("HTTP/1.0 404  Not  Found")},
        {"407 to the plain request",
         "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 4\r\n\r\ndeny", false,
         failure("HTTP/1.1 407 Proxy Authentication Required")},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", true, failure("SSH-2.0-OpenSSH_9.2")},
        {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", true,
         failure("Connection closed before the body was complete.")},
        {"announced body too large", "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\n", false,
         failure("Response too large.")},
        // The first read takes 512 bytes: the heads' empty lines span that
        // boundary, the body arrives with the next read.
        {"head past the first read",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Pad: " + std::string(467, 'p') +
             "\r\n\r\nhello",
         false, page("hello")},
        {"bare LF head past the first read",
         "HTTP/1.1 200 OK\nContent-Length: 5\nX-Pad: " + std::string(470, 'p') + "\n\nhello", false,
         page("hello")},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer([&c](PeerConnection& connection) {
            connection.readUntil("\r\n\r\n");
            connection.send(c.response);
            if (c.closeAfter)
                connection.close();
            else
                connection.drain();
        });
        EXPECT_EQ(probeProxy(testRequest(loopbackUrl(peer.port()), "http", "127.0.0.1",
                                         peer.portText(), "u", "p")),
                  c.expected)
            << c.name;
    }
}

TEST(ProbeResponses, HeadSplitAtEveryByteStillEnds) {
    const std::string heads[] = {
        "HTTP/1.1 200 OK\r\nA: b\r\nContent-Length: 2\r\n\r\nok",
        "\r\n\nHTTP/1.1 200\nA: b\nContent-Length: 2\n\r\nok",
    };
    for (const std::string& response : heads) {
        ScriptedPeer peer([&response](PeerConnection& connection) {
            connection.readUntil("\r\n\r\n");
            connection.socket().set_option(boost::asio::ip::tcp::no_delay(true));
            for (char c : response) {
                connection.send(std::string(1, c));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            connection.drain();
        });
        EXPECT_EQ(probeProxy(testRequest(loopbackUrl(peer.port()))), page("ok"));
    }
}

// Sends a body that never stops until the client hangs up.
ScriptedPeer::Script endlessBody(bool chunked) {
    return [chunked](PeerConnection& connection) {
        connection.readUntil("\r\n\r\n");
        const std::string block(64 * 1024, 'x');
        std::string piece = block;
        if (chunked)
            piece = "10000\r\n" + block + "\r\n";
        if (!connection.send(chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     : "HTTP/1.1 200 OK\r\n\r\n"))
            return;
        while (connection.send(piece)) {
        }
    };
}

TEST(ProbeResponses, BodyBeyond64MiBFails) {
    for (bool chunked : {true, false}) {
        ScriptedPeer peer(endlessBody(chunked));
        EXPECT_EQ(probeProxy(testRequest(loopbackUrl(peer.port()))), failure("Response too large."))
            << (chunked ? "chunked" : "close delimited");
    }
}

TEST(ProbeFailures, ReadEndsAsTheTablesSay) {
    struct Case {
        const char* name;
        ScriptedPeer::Script script;
        std::int32_t readMs;
        ProbeOutcome expected;
    };
    auto trickle = [](PeerConnection& connection) {
        connection.readUntil("\r\n\r\n");
        connection.send("HTTP/1.1 200 OK\r\n");
        while (connection.send("X")) // one byte per 10 ms, never the end of the header
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    auto resetAfterRequest = [](PeerConnection& connection) {
        connection.readUntil("\r\n\r\n");
        connection.reset();
    };
    auto closeLater = [](PeerConnection& connection) {
        connection.readUntil("\r\n\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        connection.close();
    };
    const Case cases[] = {
        {"never answers", scripts::neverAnswer(), 100, failure("Read timed out.")},
        {"closes at once", scripts::closeAtOnce(), 2000, failure("Connection Closed Gracefully.")},
        {"resets", resetAfterRequest, 2000,
         failure("Socket Error # 10054\r\nConnection reset by peer.")},
        {"trickles past the overall limit", trickle, 50, failure("Read timed out.")},
        {"negative read time-out", scripts::answer(okResponse), -1, failure("Read timed out.")},
        {"read time-out 0 waits for the close", closeLater, 0,
         failure("Connection Closed Gracefully.")},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer(c.script);
        EXPECT_EQ(probeProxy(withLimits(testRequest(loopbackUrl(peer.port())), 200, c.readMs)),
                  c.expected)
            << c.name;
    }
}

TEST(ProbeFailures, ConnectEndsAsTheTablesSay) {
    // A port nobody listens on: bound once, then released.
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor probeSlot(context,
                                             {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string freePort = std::to_string(probeSlot.local_endpoint().port());
    probeSlot.close();
    const ProbeOutcome refused = failure("Socket Error # 10061\r\nConnection refused.");
    const ProbeOutcome notFound = failure("Socket Error # 11001\r\nHost not found.");

    EXPECT_EQ(probeProxy(testRequest("http://127.0.0.1:" + freePort + "/")), refused);
    EXPECT_EQ(probeProxy(testRequest("http://origin.test/", "http", "127.0.0.1", freePort)),
              refused);
    EXPECT_EQ(probeProxy(testRequest("http://origin.test/", "socks5", "127.0.0.1", "0")), refused)
        << "port 0 is used as it is";
    EXPECT_EQ(probeProxy(withLimits(
                  testRequest("http://origin.test/", "http", "127.0.0.1", freePort), -1, 2000)),
              failure("Connect timed out."));
    EXPECT_EQ(probeProxy(testRequest("http://nohost.invalid/")), notFound);
    EXPECT_EQ(probeProxy(testRequest("http://origin.test/", "http", "nohost.invalid", "3128")),
              notFound);
    EXPECT_EQ(probeProxy(testRequest("ftp://origin.test/")), failure("Unknown Protocol"));
}

// A proxy that refuses the first `refusals` CONNECTs with 407 and then opens the
// tunnel; the test then sees the TLS handshake start and the proxy hang up.
ScriptedPeer::Script tunnelAfter(int refusals, bool closeAfterRefusal) {
    auto requests = std::make_shared<std::atomic<int>>(0); // over all connections
    return [=](PeerConnection& connection) {
        for (;;) {
            if (connection.readUntil("\r\n\r\n").empty())
                return;
            if ((*requests)++ < refusals) {
                connection.send(std::string("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                            "Proxy-Authenticate: Basic realm=\"t\"\r\n") +
                                (closeAfterRefusal ? "Connection: close\r\n" : "") +
                                "Content-Length: 6\r\n\r\ndenied");
                if (closeAfterRefusal) {
                    connection.close();
                    return;
                }
                continue;
            }
            connection.send("HTTP/1.1 200 Connection established\r\n\r\n");
            connection.readExactly(5); // the TLS record header of the ClientHello
            connection.shutdownSend();
            connection.drain();
            return;
        }
    };
}

TEST(ProbeTunnel, RepeatsConnectOn407AtMostThreeTimes) {
    struct Case {
        const char* name;
        int refusals;
        bool closeAfterRefusal;
        const char* password;
        std::size_t connects;
        ProbeOutcome expected;
    };
    const ProbeOutcome tunnelOpened =
        failure("Error connecting with SSL.\r\nEOF was observed that violates the protocol");
    const ProbeOutcome refused = failure("HTTP/1.1 407 Proxy Authentication Required");
    const Case cases[] = {
        {"two refusals", 2, false, "secret", 3, tunnelOpened},
        {"three refusals", 3, false, "secret", 4, tunnelOpened},
        {"four refusals", 4, false, "secret", 4, refused},
        {"new connection after close", 2, true, "secret", 3, tunnelOpened},
        {"blank password", 2, false, " ", 1, refused},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer(tunnelAfter(c.refusals, c.closeAfterRefusal));
        ProbeOutcome result = probeProxy(testRequest("https://origin.test/", "http", "127.0.0.1",
                                                     peer.portText(), "user", c.password));
        EXPECT_EQ(result, c.expected) << c.name;
        std::string all;
        for (const auto& bytes : peer.received())
            all += bytes;
        std::size_t connects = 0;
        for (auto at = all.find("CONNECT "); at != std::string::npos;
             at = all.find("CONNECT ", at + 1))
            ++connects;
        EXPECT_EQ(connects, c.connects) << c.name;
        EXPECT_EQ(peer.connections(), c.closeAfterRefusal ? c.connects : 1u) << c.name;
    }
}

TEST(ProbeTunnel, ConnectRequestBytesAreExact) {
    ScriptedPeer peer(scripts::answer("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_EQ(probeProxy(testRequest("https://origin.test/secure", "http", "127.0.0.1",
                                     peer.portText(), "user", "pass")),
              failure("HTTP/1.1 403 Forbidden"));
    ASSERT_EQ(peer.received().size(), 1u);
    EXPECT_EQ(peer.received()[0], std::string("CONNECT origin.test:443 HTTP/1.1\r\n"
                                              "Pragma: no-cache\r\n"
                                              "Proxy-Connection: keep-alive\r\n"
                                              "Host: origin.test\r\n") +
                                      acceptLine +
                                      "User-Agent: TestAgent/1.0\r\n"
                                      "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
}

} // namespace
} // namespace sievegate
