// probeProxy against real servers on loopback: nginx as the origin and squid,
// tinyproxy, danted and microsocks as the proxies, all started by the fixture on
// free ports. Cases that name the origin "origin.test" need the test hosts file
// of scripts/test.sh.
#include "tests/engine/probe/probe_realservers.h"

#include "engine/settings/settingsvalues.h"
#include "tests/support/missingprograms.h"
#include "tests/support/realservers/loopbackports.h"

#include <gtest/gtest-spi.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <netdb.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sievegate::realserverprobe {

using sievegate::probeProxy;
using sievegate::ProbeRequest;

namespace {

// The servers live for the whole run: starting them takes seconds.
std::unique_ptr<RealServers> runningServers;
std::string startError;

class RealServersEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        try {
            runningServers = std::make_unique<RealServers>();
            // The probe reads the trusted authorities when it first sets up TLS.
            ::setenv("SSL_CERT_FILE", runningServers->caFile().c_str(), 1);
        } catch (const std::exception& e) {
            startError = e.what();
        }
    }
    void TearDown() override { runningServers.reset(); }
};

} // namespace

RealServers* servers() {
    return runningServers.get();
}

const std::string& serversError() {
    return startError;
}

std::string urlOf(Origin origin, std::string_view path) {
    const auto& o = *servers()->origin;
    const std::string p(path);
    switch (origin) {
    case Origin::Http:
        return "http://127.0.0.1:" + std::to_string(o.httpPort()) + p;
    case Origin::Http6:
        return "http://[::1]:" + std::to_string(o.http6Port()) + p;
    case Origin::HttpName:
        return "http://origin.test:" + std::to_string(o.httpPort()) + p;
    case Origin::Https:
        return "https://origin.test:" + std::to_string(o.httpsPort()) + p;
    case Origin::HttpsAddress:
        return "https://127.0.0.1:" + std::to_string(o.httpsPort()) + p;
    case Origin::HttpsOtherName:
        return "https://origin.test:" + std::to_string(o.otherNamePort()) + p;
    case Origin::HttpsSelfSigned:
        return "https://origin.test:" + std::to_string(o.selfSignedPort()) + p;
    case Origin::NoSuchHost:
        return "http://nohost.invalid" + p;
    }
    return {};
}

const LoopbackServer* serverOf(Proxy proxy) {
    switch (proxy) {
    case Proxy::Squid:
        return servers()->squid.get();
    case Proxy::SquidAuth:
        return servers()->squidWithAuth.get();
    case Proxy::Tinyproxy:
        return servers()->tinyproxy.get();
    case Proxy::Dante:
        return servers()->dante.get();
    case Proxy::Microsocks:
        return servers()->microsocks.get();
    case Proxy::MicrosocksAuth:
        return servers()->microsocksWithAuth.get();
    case Proxy::None:
    case Proxy::ClosedPort:
        break;
    }
    return nullptr;
}

namespace {

bool usesTestNames(Origin origin) {
    return origin == Origin::HttpName || origin == Origin::Https ||
           origin == Origin::HttpsOtherName || origin == Origin::HttpsSelfSigned ||
           origin == Origin::NoSuchHost;
}

// scripts/test.sh runs the tests in a mount namespace of their own whose resolver
// points at loopback, so that a name that must fail is never asked of a real DNS
// server.
bool inTestNamespace() {
    const char* flag = std::getenv("SIEVEGATE_IN_TEST_NAMESPACE");
    return flag != nullptr && std::string(flag) == "1";
}

bool resolvesToLoopback(const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0)
        return false;
    const bool loopback =
        reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr == htonl(0x7f000001);
    ::freeaddrinfo(found);
    return loopback;
}

} // namespace

void ProbeThroughRealServers::SetUp() {
    ASSERT_TRUE(servers()) << "the test servers did not start: " << serversError();
    const ProbeCase& c = GetParam();
    if (!servers()->origin ||
        (c.proxy != Proxy::None && c.proxy != Proxy::ClosedPort && serverOf(c.proxy) == nullptr))
        SKIP_OR_FAIL_FOR_MISSING_PROGRAMS(servers()->missing());
    if (usesTestNames(c.origin)) {
        ASSERT_TRUE(inTestNamespace() && resolvesToLoopback("origin.test"))
            << "origin.test does not resolve to 127.0.0.1: run the tests with "
               "scripts/test.sh, which provides the test host names";
    }
}

TEST_P(ProbeThroughRealServers, GivesPageOrMessage) {
    const ProbeCase& c = GetParam();
    ProbeRequest request;
    request.protocol = protocolNamed(c.protocol);
    if (c.proxy == Proxy::ClosedPort) {
        request.host = "127.0.0.1";
        request.port = std::to_string(sievegate::testsupport::freeLoopbackPort());
    } else if (const LoopbackServer* proxy = serverOf(c.proxy)) {
        request.host = "127.0.0.1";
        request.port = std::to_string(proxy->port());
    }
    request.username = c.username;
    request.password = c.password;
    request.url = urlOf(c.origin, c.path);
    // Generous limits: a loaded machine must not turn a case into a time-out.
    request.connectTimeout = 10000;
    request.readTimeout = 20000;
    request.userAgent = sievegate::defaultUserAgent;

    const ProbeOutcome outcome = probeProxy(request);
    SCOPED_TRACE(request.url + " via " + c.protocol + "://" + request.host + ":" + request.port);
    if (c.alsoContains.empty()) {
        EXPECT_EQ(outcome, c.expected);
    } else {
        const std::string& text = outcome.text;
        ASSERT_EQ(outcome.success, c.expected.success) << text;
        ASSERT_EQ(text.substr(0, c.expected.text.size()), c.expected.text) << text;
        EXPECT_NE(text.find(c.alsoContains, c.expected.text.size()), std::string::npos) << text;
    }
}

// Many probes at once on many threads, through every proxy and over TLS, all get
// the page: no probe disturbs another.
TEST(ProbeThroughRealServersAtOnce, EveryParallelProbeGetsThePage) {
    ASSERT_TRUE(servers()) << "the test servers did not start: " << serversError();
    if (!servers()->origin || !servers()->squid || !servers()->dante || !servers()->microsocks)
        SKIP_OR_FAIL_FOR_MISSING_PROGRAMS(servers()->missing());
    struct Route {
        Origin origin;
        std::string protocol;
        const LoopbackServer* proxy;
    };
    const std::vector<Route> routes = {
        {Origin::Http, "http", servers()->squid.get()},
        {Origin::HttpsAddress, "http", servers()->squid.get()},
        {Origin::Http, "socks5", servers()->dante.get()},
        {Origin::Http, "socks4", servers()->dante.get()},
        {Origin::Http, "socks5", servers()->microsocks.get()},
        {Origin::HttpsAddress, "socks5", servers()->microsocks.get()},
        {Origin::Http, "http", nullptr},
    };
    const unsigned threads = std::max(8u, 4 * std::thread::hardware_concurrency());
    std::vector<ProbeOutcome> results(threads * 4);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (std::size_t i = t; i < results.size(); i += threads) {
                const Route& r = routes[i % routes.size()];
                ProbeRequest request;
                request.protocol = protocolNamed(r.protocol);
                request.host = r.proxy ? "127.0.0.1" : "";
                request.port = r.proxy ? std::to_string(r.proxy->port()) : "0";
                request.url = urlOf(r.origin, "/");
                request.connectTimeout = 10000;
                request.readTimeout = 30000;
                request.userAgent = sievegate::defaultUserAgent;
                results[i] = probeProxy(request);
            }
        });
    for (std::thread& w : workers)
        w.join();
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], root) << "probe " << i << " via route " << i % routes.size();
}

// The fixture itself: a second set of servers starts beside the first on ports of
// its own, and ending it stops every server process and removes its folder.
TEST(RealServersFixture, StopsItsServersAndRemovesItsFolder) {
    ASSERT_TRUE(servers()) << "the test servers did not start: " << serversError();
    std::vector<int> pids;
    std::filesystem::path folder;
    {
        RealServers second;
        folder = second.folder();
        const LoopbackServer* all[] = {second.origin.get(),
                                       second.squid.get(),
                                       second.squidWithAuth.get(),
                                       second.tinyproxy.get(),
                                       second.dante.get(),
                                       second.microsocks.get(),
                                       second.microsocksWithAuth.get()};
        for (const LoopbackServer* server : all)
            if (server != nullptr)
                pids.push_back(server->pid());
        if (second.origin && servers()->origin) {
            EXPECT_NE(second.origin->httpPort(), servers()->origin->httpPort());
        }
        EXPECT_TRUE(std::filesystem::exists(folder));
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
    for (int pid : pids)
        EXPECT_NE(::kill(pid, 0), 0) << "server process " << pid << " still runs";
}

namespace {

void endForAMissingProgram() {
    SKIP_OR_FAIL_FOR_MISSING_PROGRAMS(
        sievegate::testsupport::missingPrograms({"sh", "no-such-server-program"}));
}

} // namespace

// On a CI machine every server program must be there: a missing one fails the
// tests that need it instead of skipping them.
TEST(RealServersFixture, MissingProgramFailsUnderCi) {
    const char* ci = std::getenv("CI");
    const std::optional<std::string> saved = ci ? std::optional<std::string>(ci) : std::nullopt;
    ::setenv("CI", "1", 1);
    EXPECT_FATAL_FAILURE(endForAMissingProgram(),
                         "not installed: no-such-server-program (CI is set");
    if (saved)
        ::setenv("CI", saved->c_str(), 1);
    else
        ::unsetenv("CI");
}

} // namespace sievegate::realserverprobe

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new sievegate::realserverprobe::RealServersEnvironment);
    return RUN_ALL_TESTS();
}
