// The probe's TLS path against a scripted TLS peer that shows what arrives
// inside the tunnel: directly, through CONNECT and through SOCKS 5.
#include "tests/engine/probe/probetestsupport.h"
#include "tests/support/scriptedtls.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

namespace sievegate {
namespace {

using namespace testsupport;

// The probes share one TLS context, which reads SSL_CERT_FILE when the first
// TLS probe of the process starts: trust the scripted identity before any test.
class TrustScriptedIdentity : public ::testing::Environment {
public:
    void SetUp() override { ScriptedTlsIdentity::instance().trustIt(); }
};
const auto* const trustEnvironment = ::testing::AddGlobalTestEnvironment(new TrustScriptedIdentity);

// What the TLS side of a peer received, filled in by its script.
struct Seen {
    std::mutex mutex;
    std::string request;
    void set(std::string text) {
        std::lock_guard lock(mutex);
        request = std::move(text);
    }
    std::string get() {
        std::lock_guard lock(mutex);
        return request;
    }
};

enum class Front { Direct, Connect, Socks5 };

ScriptedPeer::Script tlsOrigin(Front front, std::string response, std::shared_ptr<Seen> seen) {
    return [=](PeerConnection& connection) {
        if (front == Front::Connect) {
            connection.readUntil("\r\n\r\n");
            connection.send("HTTP/1.1 200 Connection established\r\n\r\n");
        } else if (front == Front::Socks5) {
            connection.readExactly(3);
            connection.send(std::string("\x05\x00", 2));
            std::string head = connection.readExactly(5);
            if (head.size() < 5)
                return;
            connection.readExactly(static_cast<unsigned char>(head[4]) + 2);
            connection.send(std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10));
        }
        seen->set(serveTls(connection, response));
    };
}

TEST(ProbeTls, FetchesThroughEveryFront) {
    struct Case {
        const char* name;
        Front front;
        bool ipv6Peer;
        const char* url;
        std::string response;
        std::string expected;
        const char* host; // the Host line inside the tunnel
    };
    // Many records, each larger than what the connection buffers between the
    // socket and the TLS session, after a head longer than the first read.
    const std::string longPage(100 * 1000, 'x');
    const std::string longHead = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(600, 'p') + "\r\n\r\n";
    const Case cases[] = {
        {"direct, close delimited", Front::Direct, false, "https://127.0.0.1:{port}/a",
         "HTTP/1.1 200 OK\r\n\r\nsecure page", "secure page", "Host: 127.0.0.1:{port}\r\n"},
        {"direct IPv6 literal", Front::Direct, true, "https://[::1]:{port}/",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nsix", "six", "Host: [::1]:{port}\r\n"},
        {"CONNECT", Front::Connect, false, "https://origin.test/t",
         "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ntunnel", "tunnel", "Host: origin.test\r\n"},
        {"SOCKS 5", Front::Socks5, false, "https://origin.test:8443/",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nsocks\r\n0\r\n\r\n", "socks",
         "Host: origin.test:8443\r\n"},
        {"direct, long head and page, close delimited", Front::Direct, false,
         "https://127.0.0.1:{port}/", longHead + longPage, longPage, "Host: 127.0.0.1:{port}\r\n"},
        {"SOCKS 5, long head and page with a length", Front::Socks5, false, "https://origin.test/",
         "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nX-Pad: " + std::string(600, 'p') +
             "\r\n\r\n" + longPage,
         longPage, "Host: origin.test\r\n"},
    };
    for (const Case& c : cases) {
        auto seen = std::make_shared<Seen>();
        std::uint16_t port = 0;
        {
            ScriptedPeer peer(tlsOrigin(c.front, c.response, seen), c.ipv6Peer);
            port = peer.port();
            const bool socks = c.front == Front::Socks5;
            const std::string host = c.front == Front::Direct ? "" : "127.0.0.1";
            EXPECT_EQ(probeProxy(testRequest(withPort(c.url, port), socks ? "socks5" : "http", host,
                                             peer.portText(), socks ? "" : "user", "pass")),
                      page(c.expected))
                << c.name;
        } // the peer's script has finished here
        const std::string request = seen->get();
        EXPECT_NE(request.find(withPort(c.host, port)), std::string::npos) << c.name;
        EXPECT_EQ(request.find("Proxy-Authorization"), std::string::npos) << c.name;
        EXPECT_EQ(request.find("GET /"), 0u) << c.name;
    }
}

TEST(ProbeTls, CertificateForAnotherNameFailsTheHandshake) {
    auto seen = std::make_shared<Seen>();
    ScriptedPeer peer(tlsOrigin(Front::Direct, okResponse, seen));
    EXPECT_EQ(probeProxy(testRequest(withPort("https://localhost:{port}/", peer.port()))),
              failure("Error connecting with SSL.\r\n"
                      "error:0A000086:SSL routines::certificate verify failed"));
}

} // namespace
} // namespace sievegate
