// ProbeProxy against real servers on loopback: nginx as the origin and squid,
// tinyproxy, danted and microsocks as the proxies, all started by the fixture on
// free ports. Cases that name the origin "origin.test" need the test hosts file
// of scripts/test.sh.
#include "checking/probe.h"
#include "settings/settingsvalues.h"
#include "tests/support/realservers/loopbackports.h"
#include "tests/support/realservers/realservers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <netdb.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using sievegate::ErrorMarker;
using sievegate::ProbeProxy;
using sievegate::SettingsValues;
using sievegate::testsupport::LoopbackServer;
using sievegate::testsupport::OriginPages;
using sievegate::testsupport::RealServers;

// The servers live for the whole run: starting them takes seconds.
std::unique_ptr<RealServers> servers;
// Holds the reason when the servers could not be started, for the messages of the tests, because
// SetUp catches the exception itself.
std::string serversError;

// Starts the servers before the first test and stops them after the last. A start that throws does
// not end the run: servers stays null, and the tests, which check it before anything else, then
// fail with the stored reason instead of dereferencing a null pointer.
class RealServersEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        try {
            // The pointer is set only once the constructor has returned, so a failed start leaves
            // it null. The environment variable is set next, while no test has started a thread
            // yet: changing the environment while another thread reads it is a data race.
            servers = std::make_unique<RealServers>();
            // The probe reads the trusted authorities when it first sets up TLS.
            ::setenv("SSL_CERT_FILE", servers->caFile().c_str(), 1);
        } catch (const std::exception& e) {
            serversError = e.what();
        }
    }
    // Destroys the servers while main still runs, instead of leaving that to the destruction of
    // globals after it. With a failed start there is nothing to destroy and the call does nothing.
    void TearDown() override { servers.reset(); }
};

// The ways in which a case can address the origin. urlOf turns each into a URL. Https and
// HttpsAddress share one port and differ only in the host that the certificate has to match, while
// the two bad certificates have ports of their own. A new value whose host is a name must also be
// added to usesTestNames.
enum class Origin {
    Http,           // http://127.0.0.1:port
    Http6,          // http://[::1]:port
    HttpName,       // http://origin.test:port
    Https,          // https://origin.test:port, certificate of the test CA
    HttpsAddress,   // https://127.0.0.1:port, the same certificate (IP address entry)
    HttpsOtherName, // https://origin.test:port, certificate for other.test
    HttpsSelfSigned,
    NoSuchHost, // http://nohost.invalid/
};

// What stands between the probe and the origin. None and ClosedPort both have no server, so
// serverOf gives null for either; code that must tell them apart compares the value itself.
enum class Proxy {
    None,
    Squid,
    SquidAuth,
    Tinyproxy,
    Dante,
    Microsocks,
    MicrosocksAuth,
    ClosedPort, // a loopback port where nothing listens
};

std::string urlOf(Origin origin, std::string_view path) {
    // Needs an origin for every value, even NoSuchHost, which takes no port from it. Both tests
    // skip before they get here when there is none.
    const auto& o = *servers->origin;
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
    // Reached only by a value outside the enumeration. The switch has no default, which lets a
    // compiler warn when a new Origin is not handled.
    return {};
}

// The pointer is borrowed: servers keeps ownership, so it is valid until TearDown. Null means
// either that the value needs no server or that the server is not available, and the caller has to
// know which.
const LoopbackServer* serverOf(Proxy proxy) {
    switch (proxy) {
    case Proxy::Squid:
        return servers->squid.get();
    case Proxy::SquidAuth:
        return servers->squidWithAuth.get();
    case Proxy::Tinyproxy:
        return servers->tinyproxy.get();
    case Proxy::Dante:
        return servers->dante.get();
    case Proxy::Microsocks:
        return servers->microsocks.get();
    case Proxy::MicrosocksAuth:
        return servers->microsocksWithAuth.get();
    case Proxy::None:
    case Proxy::ClosedPort:
        break;
    }
    return nullptr;
}

// True when the host in the URL is a name, so that the case depends on the resolver of the test
// run. NoSuchHost counts as well, because its lookup has to fail. Cases that use an address don't
// need the namespace.
bool usesTestNames(Origin origin) {
    return origin == Origin::HttpName || origin == Origin::Https ||
           origin == Origin::HttpsOtherName || origin == Origin::HttpsSelfSigned ||
           origin == Origin::NoSuchHost;
}

// scripts/test.sh runs the tests in a mount namespace of their own whose resolver
// points at loopback, so that a name that must fail is never asked of a real DNS
// server.
bool inTestNamespace() {
    // An unset variable gives null, which must be ruled out before a std::string is made from it.
    // Nothing but the exact text "1" counts as set.
    const char* flag = std::getenv("SIEVEGATE_IN_TEST_NAMESPACE");
    return flag != nullptr && std::string(flag) == "1";
}

// Asks the system's resolver, as programs do, and looks at the first address it gives. A lookup
// that fails counts as no.
bool resolvesToLoopback(const char* name) {
    addrinfo hints{};
    // Restricts the answer to IPv4, which the cast to sockaddr_in below relies on; without it the
    // first result could be an IPv6 address of another layout.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0)
        return false;
    const bool loopback =
        reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr == htonl(0x7f000001);
    ::freeaddrinfo(found);
    return loopback;
}

// The probe returns a single string for pages and failures alike, and puts this marker before a
// failure. Expected messages are therefore built as marker plus text, expected pages without it.
const std::string error(ErrorMarker);
// Only the beginning of the message. The certificate cases pair it with alsoContains, because the
// reason given by OpenSSL follows.
const std::string sslFailure = error + "Error connecting with SSL.\r\n";
// Compared as a whole, so the result must be the status line alone, with no line break after it
// and nothing of the page that the proxy sends along.
const std::string proxyAuthRequired = error + "HTTP/1.1 407 Proxy Authentication Required";
// The pair that both authenticating proxies accept. The cases with wrong credentials change one
// half of it at a time, so each shows that this half is checked.
const std::string user = RealServers::proxyUser;
const std::string password = RealServers::proxyPassword;
// The text of the page at "/". The chunked page is expected to give the same text, which shows
// that the chunk sizes are taken out of the body.
const std::string root(OriginPages::rootText);
// "Привет, мир"
const std::string hello = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, "
                          "\xd0\xbc\xd0\xb8\xd1\x80";

// One row of the tables below. The rows fill it by position, so the order of the fields matters:
// most of them are strings, and two that are swapped would still compile.
struct ProbeCase {
    // Becomes the last part of the gtest name, so it must be unique within its table and made of
    // letters and digits.
    const char* name;
    Origin origin;
    std::string path;
    std::string protocol;
    Proxy proxy;
    std::string username;
    std::string password;
    std::string expected;
    // When set, expected is only the start of the result and this text must
    // occur in the rest (for messages that end in OpenSSL's own words).
    std::string alsoContains = {};
};

// gtest prints a failing case by this instead of its bytes.
void PrintTo(const ProbeCase& c, std::ostream* out) {
    *out << c.name;
}

// Decides before each case whether it can run on this machine. Servers that failed to start or a
// missing test host name fail the case, while a server program that is not installed only skips
// it.
class ProbeThroughRealServers : public ::testing::TestWithParam<ProbeCase> {
protected:
    void SetUp() override {
        // A fatal failure or a skip in SetUp keeps gtest from running the test body, so the body
        // can use servers and its origin without checking them again.
        ASSERT_TRUE(servers) << "the test servers did not start: " << serversError;
        const ProbeCase& c = GetParam();
        // None and ClosedPort are ruled out before serverOf is asked, so that a null from it can
        // only mean a missing server. The origin is required for every case, because urlOf reads
        // it.
        if (!servers->origin || (c.proxy != Proxy::None && c.proxy != Proxy::ClosedPort &&
                                 serverOf(c.proxy) == nullptr)) {
            // Names everything that was not found, which can include programs that this case has
            // no use for.
            std::string missing;
            for (const std::string& program : servers->missing())
                missing += " " + program;
            GTEST_SKIP() << "a server program of this case is not installed:" << missing;
        }
        if (usesTestNames(c.origin)) {
            // The order matters: outside the namespace the second part is not evaluated, so the
            // name is not looked up there at all.
            ASSERT_TRUE(inTestNamespace() && resolvesToLoopback("origin.test"))
                << "origin.test does not resolve to 127.0.0.1: run the tests with "
                   "scripts/test.sh, which provides the test host names";
        }
    }
};

// Runs one row of a table: finds the proxy's address, probes once and compares the string that
// comes back. The checks are the same for pages and for failures.
TEST_P(ProbeThroughRealServers, GivesPageOrMessage) {
    const ProbeCase& c = GetParam();
    // Both stay empty for a direct fetch; an empty host is what tells the probe to use no proxy.
    std::string host, port;
    if (c.proxy == Proxy::ClosedPort) {
        host = "127.0.0.1";
        // Picked just before the probe, as a port stays free only until some process binds it. If
        // one did so in between, the connection would not be refused and the case would fail.
        port = std::to_string(sievegate::testsupport::freeLoopbackPort());
    } else if (const LoopbackServer* proxy = serverOf(c.proxy)) {
        host = "127.0.0.1";
        port = std::to_string(proxy->port());
    }
    SettingsValues settings;
    // Generous limits: a loaded machine must not turn a case into a time-out.
    settings.ConnectionTimeout = 10000;
    settings.ResponseTimeout = 20000;

    const std::string url = urlOf(c.origin, c.path);
    const std::string result =
        ProbeProxy(url, c.protocol, host, port, c.username, c.password, settings);
    // Adds the route to the failure messages of the checks below. The ports change from run to
    // run, so the name of the case alone would not tell which were used.
    SCOPED_TRACE(url + " via " + c.protocol + "://" + host + ":" + port);
    if (c.alsoContains.empty()) {
        EXPECT_EQ(result, c.expected);
    } else {
        // substr stops at the end of the result, so a result that is too short fails the
        // comparison instead of throwing. The whole result is printed, since the part that differs
        // may lie behind the prefix.
        ASSERT_EQ(result.substr(0, c.expected.size()), c.expected) << result;
        // The search starts right behind the prefix: with 40 expected characters, at index 40.
        // Words that occur only in the prefix can't satisfy it.
        EXPECT_NE(result.find(c.alsoContains, c.expected.size()), std::string::npos) << result;
    }
}

// Replaces gtest's running number, so that a test is called
// Proxies/ProbeThroughRealServers.GivesPageOrMessage/DirectHttp, for example, and can be chosen by
// that name with --gtest_filter.
std::string caseName(const ::testing::TestParamInfo<ProbeCase>& info) {
    return info.param.name;
}

// The page of the origin through every kind of proxy, for http and https.
INSTANTIATE_TEST_SUITE_P(
    Proxies, ProbeThroughRealServers,
    ::testing::Values(
        ProbeCase{"DirectHttp", Origin::Http, "/", "http", Proxy::None, "", "", root},
        ProbeCase{"DirectHttpIpv6", Origin::Http6, "/", "http", Proxy::None, "", "", root},
        ProbeCase{"DirectHttps", Origin::Https, "/", "http", Proxy::None, "", "", root},
        ProbeCase{"DirectHttpsByAddress", Origin::HttpsAddress, "/", "http", Proxy::None, "", "",
                  root},
        ProbeCase{"SquidHttp", Origin::Http, "/", "http", Proxy::Squid, "", "", root},
        ProbeCase{"SquidIgnoresUnaskedCredentials", Origin::Http, "/", "http", Proxy::Squid, user,
                  password, root},
        ProbeCase{"SquidHttpIpv6Origin", Origin::Http6, "/", "http", Proxy::Squid, "", "", root},
        ProbeCase{"SquidConnectHttps", Origin::Https, "/", "http", Proxy::Squid, "", "", root},
        ProbeCase{"TinyproxyHttp", Origin::Http, "/", "http", Proxy::Tinyproxy, "", "", root},
        ProbeCase{"TinyproxyConnectHttps", Origin::Https, "/", "http", Proxy::Tinyproxy, "", "",
                  root},
        ProbeCase{"DanteSocks4", Origin::Http, "/", "socks4", Proxy::Dante, "", "", root},
        ProbeCase{"DanteSocks4WithUserId", Origin::Http, "/", "socks4", Proxy::Dante, "someone", "",
                  root},
        ProbeCase{"DanteSocks5", Origin::Http, "/", "socks5", Proxy::Dante, "", "", root},
        ProbeCase{"DanteSocks5Https", Origin::Https, "/", "socks5", Proxy::Dante, "", "", root},
        ProbeCase{"DanteSocks4Https", Origin::Https, "/", "socks4", Proxy::Dante, "", "", root},
        // dante 1.4 reads a SOCKS 4A request as SOCKS 4 to 0.0.0.1 and refuses it.
        ProbeCase{"DanteHasNoSocks4a", Origin::Http, "/", "socks4a", Proxy::Dante, "", "",
                  error + "Request rejected or failed."},
        ProbeCase{"MicrosocksSocks5", Origin::Http, "/", "socks5", Proxy::Microsocks, "", "", root},
        ProbeCase{"MicrosocksSocks5Ipv6Origin", Origin::Http6, "/", "socks5", Proxy::Microsocks, "",
                  "", root},
        ProbeCase{"MicrosocksSocks5Https", Origin::Https, "/", "socks5", Proxy::Microsocks, "", "",
                  root},
        ProbeCase{"ClosedProxyPort", Origin::Http, "/", "http", Proxy::ClosedPort, "", "",
                  error + "Socket Error # 10061\r\nConnection refused."},
        ProbeCase{"ClosedSocksPort", Origin::Http, "/", "socks5", Proxy::ClosedPort, "", "",
                  error + "Socket Error # 10061\r\nConnection refused."}),
    caseName);

// Proxy authentication: squid's Basic scheme and microsocks' RFC 1929 method.
INSTANTIATE_TEST_SUITE_P(
    Authentication, ProbeThroughRealServers,
    ::testing::Values(
        ProbeCase{"SquidRightCredentials", Origin::Http, "/", "http", Proxy::SquidAuth, user,
                  password, root},
        ProbeCase{"SquidNoCredentials", Origin::Http, "/", "http", Proxy::SquidAuth, "", "",
                  proxyAuthRequired},
        ProbeCase{"SquidWrongPassword", Origin::Http, "/", "http", Proxy::SquidAuth, user, "wrong",
                  proxyAuthRequired},
        ProbeCase{"SquidUserWithoutPassword", Origin::Http, "/", "http", Proxy::SquidAuth, user, "",
                  proxyAuthRequired},
        ProbeCase{"SquidConnectRightCredentials", Origin::Https, "/", "http", Proxy::SquidAuth,
                  user, password, root},
        ProbeCase{"SquidConnectNoCredentials", Origin::Https, "/", "http", Proxy::SquidAuth, "", "",
                  proxyAuthRequired},
        // Repeated three times with the same credentials, then the last 407.
        ProbeCase{"SquidConnectWrongPassword", Origin::Https, "/", "http", Proxy::SquidAuth, user,
                  "wrong", proxyAuthRequired},
        ProbeCase{"MicrosocksRightCredentials", Origin::Http, "/", "socks5", Proxy::MicrosocksAuth,
                  user, password, root},
        ProbeCase{"MicrosocksWrongPassword", Origin::Http, "/", "socks5", Proxy::MicrosocksAuth,
                  user, "wrong", error + "Authentication error to socks server."},
        ProbeCase{"MicrosocksUnknownUser", Origin::Http, "/", "socks5", Proxy::MicrosocksAuth,
                  "nobody", password, error + "Authentication error to socks server."},
        ProbeCase{"MicrosocksWantsCredentials", Origin::Http, "/", "socks5", Proxy::MicrosocksAuth,
                  "", "", error + "Invalid socks authentication method."},
        ProbeCase{"MicrosocksWantsNoCredentials", Origin::Http, "/", "socks5", Proxy::Microsocks,
                  user, password, error + "Invalid socks authentication method."}),
    caseName);

// Certificates that must fail the handshake, wherever the tunnel comes from.
INSTANTIATE_TEST_SUITE_P(
    Certificates, ProbeThroughRealServers,
    ::testing::Values(ProbeCase{"OtherNameDirect", Origin::HttpsOtherName, "/", "http", Proxy::None,
                                "", "", sslFailure, "certificate verify failed"},
                      ProbeCase{"SelfSignedDirect", Origin::HttpsSelfSigned, "/", "http",
                                Proxy::None, "", "", sslFailure, "certificate verify failed"},
                      ProbeCase{"OtherNameThroughSquid", Origin::HttpsOtherName, "/", "http",
                                Proxy::Squid, "", "", sslFailure, "certificate verify failed"},
                      ProbeCase{"SelfSignedThroughMicrosocks", Origin::HttpsSelfSigned, "/",
                                "socks5", Proxy::Microsocks, "", "", sslFailure,
                                "certificate verify failed"}),
    caseName);

// Status lines, empty and chunked bodies, large pages, as each path delivers them.
INSTANTIATE_TEST_SUITE_P(
    Responses, ProbeThroughRealServers,
    ::testing::Values(ProbeCase{"MovedDirect", Origin::Http, "/moved", "http", Proxy::None, "", "",
                                error + "HTTP/1.1 301 Moved Permanently"},
                      ProbeCase{"MovedThroughSquid", Origin::Http, "/moved", "http", Proxy::Squid,
                                "", "", error + "HTTP/1.1 301 Moved Permanently"},
                      ProbeCase{"MovedOverHttps", Origin::Https, "/moved", "http", Proxy::None, "",
                                "", error + "HTTP/1.1 301 Moved Permanently"},
                      ProbeCase{"MissingDirect", Origin::Http, "/missing.html", "http", Proxy::None,
                                "", "", error + "HTTP/1.1 404 Not Found"},
                      ProbeCase{"MissingThroughTinyproxy", Origin::Http, "/missing.html", "http",
                                Proxy::Tinyproxy, "", "", error + "HTTP/1.1 404 Not Found"},
                      ProbeCase{"MissingThroughDante", Origin::Http, "/missing.html", "socks5",
                                Proxy::Dante, "", "", error + "HTTP/1.1 404 Not Found"},
                      ProbeCase{"EmptyDirect", Origin::Http, "/empty.html", "http", Proxy::None, "",
                                "", ""},
                      ProbeCase{"EmptyThroughSquid", Origin::Http, "/empty.html", "http",
                                Proxy::Squid, "", "", ""},
                      ProbeCase{"EmptyOverHttpsThroughMicrosocks", Origin::Https, "/empty.html",
                                "socks5", Proxy::Microsocks, "", "", ""},
                      ProbeCase{"ChunkedDirect", Origin::Http, "/chunked.html", "http", Proxy::None,
                                "", "", root},
                      ProbeCase{"ChunkedThroughSquid", Origin::Http, "/chunked.html", "http",
                                Proxy::Squid, "", "", root},
                      ProbeCase{"ChunkedThroughTinyproxy", Origin::Http, "/chunked.html", "http",
                                Proxy::Tinyproxy, "", "", root},
                      ProbeCase{"ChunkedOverHttps", Origin::Https, "/chunked.html", "socks5",
                                Proxy::Dante, "", "", root},
                      ProbeCase{"BigDirect", Origin::Http, "/big.txt", "http", Proxy::None, "", "",
                                OriginPages::bigText()},
                      ProbeCase{"BigOverHttpsThroughSquid", Origin::Https, "/big.txt", "http",
                                Proxy::Squid, "", "", OriginPages::bigText()}),
    caseName);

// Bodies decoded by the charset that the response declares, or byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Charsets, ProbeThroughRealServers,
    ::testing::Values(
        ProbeCase{"ContentTypeWindows1251", Origin::Http, "/cp1251.html", "http", Proxy::None, "",
                  "", hello},
        ProbeCase{"ContentTypeWindows1251ThroughSquid", Origin::Http, "/cp1251.html", "http",
                  Proxy::Squid, "", "", hello},
        ProbeCase{"MetaCharset", Origin::Http, "/meta-charset.html", "http", Proxy::None, "", "",
                  "<html><head><meta charset=\"windows-1251\"><title>t</title></head><body>" +
                      hello + "</body></html>"},
        ProbeCase{"MetaHttpEquivKoi8", Origin::Http, "/meta-koi8.html", "socks5", Proxy::Microsocks,
                  "", "",
                  "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                  "charset=koi8-r\"></head><body>" +
                      hello + "</body></html>"},
        ProbeCase{"NoCharsetIsLatin1", Origin::Http, "/latin1.txt", "http", Proxy::None, "", "",
                  "caf\xc3\xa9 \xc2\xa9 \xc3\xbf"}),
    caseName);

// Names: resolved by the proxy for HTTP, SOCKS 5 and SOCKS 4A, locally for SOCKS 4
// and direct fetches.
INSTANTIATE_TEST_SUITE_P(
    Names, ProbeThroughRealServers,
    ::testing::Values(
        ProbeCase{"DirectByName", Origin::HttpName, "/", "http", Proxy::None, "", "", root},
        ProbeCase{"SquidByName", Origin::HttpName, "/", "http", Proxy::Squid, "", "", root},
        ProbeCase{"TinyproxyByName", Origin::HttpName, "/", "http", Proxy::Tinyproxy, "", "", root},
        ProbeCase{"DanteSocks5ByName", Origin::HttpName, "/", "socks5", Proxy::Dante, "", "", root},
        ProbeCase{"DanteSocks4ResolvesLocally", Origin::HttpName, "/", "socks4", Proxy::Dante, "",
                  "", root},
        ProbeCase{"MicrosocksByName", Origin::HttpName, "/", "socks5", Proxy::MicrosocksAuth, user,
                  password, root},
        ProbeCase{"DanteSocks4aByName", Origin::HttpName, "/", "socks4a", Proxy::Dante, "", "",
                  error + "Request rejected or failed."},
        ProbeCase{"UnknownNameDirect", Origin::NoSuchHost, "/", "http", Proxy::None, "", "",
                  error + "Socket Error # 11001\r\nHost not found."}),
    caseName);

// Many probes at once on many threads, through every proxy and over TLS, all get
// the page: no probe disturbs another.
TEST(ProbeThroughRealServersAtOnce, EveryParallelProbeGetsThePage) {
    // This test doesn't use the fixture, so it repeats the checks it needs. The host names need no
    // check, as the routes below reach the origin by address only.
    ASSERT_TRUE(servers) << "the test servers did not start: " << serversError;
    // Asks just for the servers that the routes use, whose pointers would otherwise be null. A
    // null proxy in a route means a direct fetch, so a missing server would go unnoticed.
    if (!servers->origin || !servers->squid || !servers->dante || !servers->microsocks)
        GTEST_SKIP() << "nginx, squid, danted or microsocks is not installed";
    // One way to the page. The proxy pointer is borrowed from servers, which outlives the threads,
    // and is null for a direct fetch.
    struct Route {
        Origin origin;
        std::string protocol;
        const LoopbackServer* proxy;
    };
    const std::vector<Route> routes = {
        {Origin::Http, "http", servers->squid.get()},
        {Origin::HttpsAddress, "http", servers->squid.get()},
        {Origin::Http, "socks5", servers->dante.get()},
        {Origin::Http, "socks4", servers->dante.get()},
        {Origin::Http, "socks5", servers->microsocks.get()},
        {Origin::HttpsAddress, "socks5", servers->microsocks.get()},
        {Origin::Http, "http", nullptr},
    };
    SettingsValues settings;
    settings.ConnectionTimeout = 10000;
    // Longer than in the single cases, because here many probes share the machine and the servers
    // at the same moment.
    settings.ResponseTimeout = 30000;
    // Four threads for each core, but at least 8: 2 cores give 8 threads and 4 cores give 16.
    // hardware_concurrency may return 0 when the number is unknown, and the lower limit covers
    // that too.
    const unsigned threads = std::max(8u, 4 * std::thread::hardware_concurrency());
    // Has its full size, four results for each thread, before the first thread starts. Each thread
    // writes only elements of its own, which needs no lock as long as the vector is not resized
    // meanwhile.
    std::vector<std::string> results(threads * 4);
    std::vector<std::thread> workers;
    // The number t is captured by value, because the loop changes it while threads are already
    // running. The rest is captured by reference, which holds because the threads are joined
    // before those variables go out of scope.
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            // Steps by the number of threads, so no index is taken twice and none is left out.
            // With 8 threads there are 32 probes, and thread 3 makes numbers 3, 11, 19 and 27.
            for (std::size_t i = t; i < results.size(); i += threads) {
                // Goes round the seven routes by probe number. In the example with 8 threads,
                // thread 3 uses routes 3, 4, 5 and 6, so a thread changes its route between
                // probes.
                const Route& r = routes[i % routes.size()];
                // The result is only stored here; comparing it is left to the main thread, once
                // all probes have ended.
                results[i] =
                    ProbeProxy(urlOf(r.origin, "/"), r.protocol, r.proxy ? "127.0.0.1" : "",
                               r.proxy ? std::to_string(r.proxy->port()) : "0", "", "", settings);
            }
        });
    // Must come before the results are read, as joining makes the writes of the threads visible
    // here. Destroying a thread that was not joined would end the program.
    for (std::thread& w : workers)
        w.join();
    // Works the route out from the index as the threads did, so a failure names its row: probe 16
    // used route 2, the SOCKS 5 one through dante.
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], root) << "probe " << i << " via route " << i % routes.size();
}

} // namespace

// The test program has its own main because the environment must be registered before the tests
// run. gtest takes ownership of the object made with new and deletes it itself.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new RealServersEnvironment);
    // Gives 0 when no test failed and 1 otherwise. Skipped tests are not failures, so a machine
    // that lacks some server programs can still end with 0.
    return RUN_ALL_TESTS();
}
