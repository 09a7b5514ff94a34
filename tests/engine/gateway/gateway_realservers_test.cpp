// The gateway between curl and real proxies (squid, tinyproxy, danted,
// microsocks) in front of nginx, all on loopback.
#include "tests/engine/gateway/runninggateway.h"
#include "tests/support/realservers/realservers.h"
#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realserversuite.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <thread>

namespace sievegate {
namespace {

using testsupport::CurlResult;
using testsupport::OriginPages;
using testsupport::RealServers;
using testsupport::RealServerSuite;
using testsupport::RunningGateway;
namespace net = boost::asio;
using namespace std::chrono_literals;

struct GatewayServers {
    static std::vector<std::string> programs() {
        return {"nginx", "squid", "tinyproxy", "danted", "microsocks", "curl"};
    }
    GatewayServers() {
        // A port where nothing listens, and one that takes connections into its
        // backlog and never says a word.
        net::ip::tcp::acceptor probe(io, {net::ip::make_address("127.0.0.1"), 0});
        refusedPort = probe.local_endpoint().port();
        probe.close();
        silent.open(net::ip::tcp::v4());
        silent.bind({net::ip::make_address("127.0.0.1"), 0});
        silent.listen(64);
    }
    testsupport::TempFolder folder{"sievegate-gateway-test"};
    RealServers servers;
    net::io_context io;
    net::ip::tcp::acceptor silent{io};
    std::uint16_t refusedPort = 0;
};

class GatewayRealServersTest : public RealServerSuite<GatewayServers> {
protected:
    static RealServers& real() { return sServers->servers; }

    static Upstream upstream(Protocol protocol, std::uint16_t port, std::string user = {},
                             std::string password = {}) {
        return Upstream{protocol, "127.0.0.1", port, std::move(user), std::move(password), ""};
    }
    static Upstream refused() { return upstream(Protocol::Http, sServers->refusedPort); }
    static Upstream silent() {
        return upstream(Protocol::Socks5, sServers->silent.local_endpoint().port());
    }
    // One upstream of each kind the list may name, credentials where they need them.
    static std::vector<Upstream> everyKind() {
        return {
            upstream(Protocol::Http, real().tinyproxy->port()),
            upstream(Protocol::Http, real().squid->port()),
            upstream(Protocol::Http, real().squidWithAuth->port(), RealServers::proxyUser,
                     RealServers::proxyPassword),
            upstream(Protocol::Socks4, real().dante->port()),
            upstream(Protocol::Socks4a, real().dante->port()),
            upstream(Protocol::Socks5, real().dante->port()),
            upstream(Protocol::Socks5, real().microsocks->port()),
            upstream(Protocol::Socks5, real().microsocksWithAuth->port(), RealServers::proxyUser,
                     RealServers::proxyPassword),
        };
    }
    static GatewayConfig config() {
        GatewayConfig config;
        config.connectPorts = {real().origin->httpsPort()};
        config.connectTimeout = 2s;
        config.readTimeout = 2s;
        return config;
    }
    static std::string page(std::string_view path = OriginPages::rootPath) {
        return "http://127.0.0.1:" + std::to_string(real().origin->httpPort()) + std::string(path);
    }
    static std::string securePage() {
        return "https://127.0.0.1:" + std::to_string(real().origin->httpsPort()) + "/";
    }
    std::filesystem::path folder() { return makeTestFolder(); }
    CurlResult curl(const std::vector<std::string>& args) {
        return testsupport::runCurl(folder(), args);
    }
    CurlResult viaHttp(RunningGateway& gateway, const std::string& url,
                       std::vector<std::string> more = {}) {
        more.insert(more.end(), {"-x", gateway.httpProxy(), url});
        return curl(more);
    }
    // Which upstream each of count requests went through (its index in the list).
    std::vector<int> carriers(RunningGateway& gateway, int count,
                              std::vector<std::string> more = {}) {
        std::vector<int> indexes;
        for (int i = 0; i < count; ++i) {
            const auto before = gateway.requestCounts();
            const CurlResult result = viaHttp(gateway, page(), more);
            EXPECT_EQ(result.status, 200) << "curl exit " << result.exitCode << ": " << result.body;
            const auto after = gateway.requestCounts();
            int index = -1;
            for (std::size_t at = 0; at < after.size(); ++at)
                if (after[at] != before[at])
                    index = static_cast<int>(at);
            indexes.push_back(index);
        }
        return indexes;
    }
};

TEST_F(GatewayRealServersTest, RotatesOverEveryKindOfUpstreamInTurn) {
    if (!serversAreUp())
        return;
    RunningGateway gateway(config(), everyKind());
    EXPECT_EQ(carriers(gateway, 10), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));
    const auto status = gateway.status();
    EXPECT_EQ(status["totals"]["failures"], 0);
    EXPECT_GT(status["totals"]["bytes_received"], 0);
}

TEST_F(GatewayRealServersTest, TunnelsThroughEachKindFromBothFronts) {
    if (!serversAreUp())
        return;
    const std::string ca = real().caFile();
    for (const Upstream& each : everyKind()) {
        RunningGateway gateway(config(), {each});
        SCOPED_TRACE(each.label());
        const CurlResult https = viaHttp(gateway, securePage(), {"--cacert", ca});
        EXPECT_EQ(https.status, 200);
        EXPECT_EQ(https.body, OriginPages::rootText);
        const CurlResult socks =
            curl({"--socks5-hostname", gateway.socksProxy(), "--cacert", ca, securePage()});
        EXPECT_EQ(socks.status, 200);
        EXPECT_EQ(socks.body, OriginPages::rootText);
        // Plain HTTP through the SOCKS front rides a tunnel to port 80 only; here
        // the origin's port is another, so it is refused like any other port.
        const CurlResult plain = curl({"--socks5", gateway.socksProxy(), page()});
        EXPECT_NE(plain.exitCode, 0);
    }
}

TEST_F(GatewayRealServersTest, RotatesEveryNRequestsAndByCountry) {
    if (!serversAreUp())
        return;
    GatewayConfig every = config();
    every.rotation = RotationMode::Every;
    every.requestsPerUpstream = 2;
    std::vector<Upstream> three{upstream(Protocol::Http, real().tinyproxy->port()),
                                upstream(Protocol::Http, real().squid->port()),
                                upstream(Protocol::Socks5, real().microsocks->port())};
    RunningGateway gateway(every, three);
    EXPECT_EQ(carriers(gateway, 7), (std::vector<int>{0, 0, 1, 1, 2, 2, 0}));

    three[0].country = "DE";
    three[1].country = "FR";
    three[2].country = "DE";
    RunningGateway countries(config(), three);
    EXPECT_EQ(carriers(countries, 4, {"--proxy-user", "me-country-de:x"}),
              (std::vector<int>{0, 2, 0, 2}));
    EXPECT_EQ(carriers(countries, 1, {"--proxy-user", "me-country-fr:x"}), (std::vector<int>{1}));
    const CurlResult none = viaHttp(countries, page(), {"--proxy-user", "me-country-us:x"});
    EXPECT_EQ(none.status, 502);
    EXPECT_EQ(none.body, "No upstream proxy is available.\n");
}

TEST_F(GatewayRealServersTest, SessionsStickUntilTheyExpire) {
    if (!serversAreUp())
        return;
    GatewayConfig sticky = config();
    sticky.rotation = RotationMode::Session;
    sticky.sessionTtl = 1500ms;
    RunningGateway gateway(sticky, {upstream(Protocol::Http, real().tinyproxy->port()),
                                    upstream(Protocol::Http, real().squid->port()),
                                    upstream(Protocol::Socks5, real().dante->port())});
    EXPECT_EQ(carriers(gateway, 3, {"--proxy-user", "me-session-a:x"}),
              (std::vector<int>{0, 0, 0}));
    // Through the SOCKS front the same session keeps the same upstream.
    const CurlResult socks = curl({"--socks5-hostname", gateway.socksProxy(), "--proxy-user",
                                   "me-session-b:x", "--cacert", real().caFile(), securePage()});
    EXPECT_EQ(socks.status, 200);
    EXPECT_EQ(carriers(gateway, 2, {"--proxy-user", "me-session-b:x"}), (std::vector<int>{1, 1}));
    std::this_thread::sleep_for(1600ms);
    EXPECT_EQ(carriers(gateway, 2, {"--proxy-user", "me-session-a:x"}), (std::vector<int>{2, 2}));
}

TEST_F(GatewayRealServersTest, StepsAroundDeadUpstreamsAndBenchesThem) {
    if (!serversAreUp())
        return;
    GatewayConfig tolerant = config();
    tolerant.maxErrors = 1;
    tolerant.benchTime = 2s;
    tolerant.readTimeout = 500ms;
    RunningGateway gateway(
        tolerant, {refused(), silent(), upstream(Protocol::Http, real().tinyproxy->port())});
    // The first request meets both dead ones before the live one.
    for (int i = 0; i < 2; ++i) {
        const CurlResult result = viaHttp(gateway, page());
        EXPECT_EQ(result.status, 200) << result.body;
        const CurlResult https = curl(
            {"--socks5-hostname", gateway.socksProxy(), "--cacert", real().caFile(), securePage()});
        EXPECT_EQ(https.status, 200);
    }
    auto status = gateway.status();
    EXPECT_EQ(status["upstreams"][0]["state"], "benched");
    EXPECT_EQ(status["upstreams"][1]["state"], "benched");
    EXPECT_EQ(status["upstreams"][0]["requests"], 1);
    EXPECT_EQ(status["upstreams"][1]["requests"], 1);
    EXPECT_EQ(status["totals"]["available"], 1);

    // Back from the bench they are tried again, fail, and sit out twice as long.
    std::this_thread::sleep_for(2100ms);
    EXPECT_EQ(gateway.status()["totals"]["available"], 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(viaHttp(gateway, page()).status, 200);
    status = gateway.status();
    EXPECT_EQ(status["upstreams"][0]["requests"], 2);
    EXPECT_EQ(status["upstreams"][1]["requests"], 2);
    EXPECT_EQ(status["upstreams"][0]["state"], "benched");
    std::this_thread::sleep_for(2100ms);
    EXPECT_EQ(gateway.status()["upstreams"][0]["state"], "benched");
}

TEST_F(GatewayRealServersTest, AnswersWhenEveryTryFailed) {
    if (!serversAreUp())
        return;
    GatewayConfig strict = config();
    strict.readTimeout = 500ms;
    {
        RunningGateway empty(strict, {});
        const CurlResult plain = viaHttp(empty, page());
        EXPECT_EQ(plain.status, 502);
        EXPECT_EQ(plain.body, "No upstream proxy is available.\n");
        EXPECT_EQ(viaHttp(empty, securePage()).status, 502);
        // SOCKS: general failure.
        EXPECT_EQ(curl({"--socks5-hostname", empty.socksProxy(), securePage()}).exitCode, 97);
    }
    Upstream withSecret = refused();
    withSecret.username = "u";
    withSecret.password = "hidden-password";
    RunningGateway dead(strict, {withSecret, silent()});
    const CurlResult plain = viaHttp(dead, page());
    EXPECT_EQ(plain.status, 502);
    const std::string label = withSecret.label();
    EXPECT_EQ(plain.body.rfind("All 2 tries failed:\n1. " + label + ": ", 0), 0u) << plain.body;
    EXPECT_NE(plain.body.find("\n2. " + silent().label() + ": "), std::string::npos) << plain.body;
    EXPECT_EQ(plain.body.find("hidden-password"), std::string::npos);
    // An upstream that refuses the target passes its reason on.
    RunningGateway refusing(config(), {upstream(Protocol::Socks5, real().microsocks->port())});
    const CurlResult closed =
        curl({"--socks5-hostname", refusing.socksProxy(),
              "https://127.0.0.1:" + std::to_string(sServers->refusedPort) + "/"});
    EXPECT_EQ(closed.exitCode, 97);
}

TEST_F(GatewayRealServersTest, RefusesWhatAnOpenProxyWouldDo) {
    if (!serversAreUp())
        return;
    GatewayConfig guarded = config();
    guarded.authUser = "client";
    guarded.authPassword = "pass:word";
    RunningGateway gateway(guarded, {upstream(Protocol::Socks5, real().microsocks->port())});
    const std::string credentials = "client:pass:word";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    const std::string self = "http://127.0.0.1:" + std::to_string(gateway.httpPort()) + "/";
    const Case cases[] = {
        {"no credentials", {"-x", gateway.httpProxy(), page()}, 407},
        {"wrong password", {"-x", gateway.httpProxy(), "-U", "client:pass", page()}, 407},
        {"right credentials", {"-x", gateway.httpProxy(), "-U", credentials, page()}, 200},
        {"with parts",
         {"-x", gateway.httpProxy(), "-U", "client-session-1:pass:word", page()},
         200},
        {"CONNECT to another port",
         {"-x", gateway.httpProxy(), "-U", credentials, "-p", page()},
         403},
        {"to itself", {"-x", gateway.httpProxy(), "-U", credentials, self}, 403},
        {"origin form", {"-H", "Proxy-Authorization: Basic Y2xpZW50OnBhc3M6d29yZA==", self}, 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(curl(c.args).status, c.status) << c.name;
    // SOCKS 5: RFC 1929 with the same credentials.
    const std::vector<std::string> socks{"--socks5-hostname", gateway.socksProxy(), "--cacert",
                                         real().caFile(), securePage()};
    EXPECT_NE(curl(socks).exitCode, 0);
    std::vector<std::string> withUser = socks;
    withUser.insert(withUser.end(), {"--proxy-user", credentials});
    EXPECT_EQ(curl(withUser).status, 200);

    // --allow: everyone else is closed on at once.
    GatewayConfig elsewhere = config();
    elsewhere.allow = {*AddressRange::parse("10.0.0.0/8")};
    RunningGateway far(elsewhere, {upstream(Protocol::Http, real().tinyproxy->port())});
    EXPECT_EQ(viaHttp(far, page()).status, 0);
}

TEST_F(GatewayRealServersTest, KeepsHopByHopHeadersAndBodiesRight) {
    if (!serversAreUp())
        return;
    RunningGateway gateway(config(), {upstream(Protocol::Socks5, real().microsocks->port())});
    // Through a SOCKS upstream nginx sees the head exactly as the gateway sent it.
    const CurlResult judged =
        viaHttp(gateway, page(OriginPages::judgePath), {"-H", "Proxy-Connection: keep-alive"});
    EXPECT_EQ(judged.status, 200);
    EXPECT_NE(judged.body.find("HTTP_PROXY_CONNECTION = \n"), std::string::npos) << judged.body;
    const CurlResult big = viaHttp(gateway, page(OriginPages::bigPath));
    EXPECT_EQ(big.body, OriginPages::bigText());
    const CurlResult chunked = viaHttp(gateway, page(OriginPages::chunkedPath));
    EXPECT_EQ(chunked.body, OriginPages::rootText);
}

} // namespace
} // namespace sievegate
