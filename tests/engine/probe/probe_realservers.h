#pragma once

// Shared by the probe's tests against real servers: the cases' shape, the
// parameterised fixture and the servers that the test program starts once.
#include "tests/engine/probe/probetestsupport.h"
#include "tests/support/probeproxy.h"
#include "tests/support/realservers/realservers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace sievegate::realserverprobe {

using sievegate::ProbeOutcome;
using sievegate::testsupport::failure;
using sievegate::testsupport::LoopbackServer;
using sievegate::testsupport::OriginPages;
using sievegate::testsupport::page;
using sievegate::testsupport::RealServers;

// The servers of the whole run (null when they failed to start: see serversError).
RealServers* servers();
const std::string& serversError();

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

std::string urlOf(Origin origin, std::string_view path);
// The proxy's server, or null for Proxy::None, Proxy::ClosedPort and a server
// whose program is not installed.
const LoopbackServer* serverOf(Proxy proxy);

inline const ProbeOutcome sslFailure = failure("Error connecting with SSL.\r\n");
inline const ProbeOutcome proxyAuthRequired = failure("HTTP/1.1 407 Proxy Authentication Required");
inline const std::string user = RealServers::proxyUser;
inline const std::string password = RealServers::proxyPassword;
// The origin's page "/".
inline const ProbeOutcome root = page(std::string(OriginPages::rootText));
// "Привет, мир"
inline const std::string hello = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, "
                                 "\xd0\xbc\xd0\xb8\xd1\x80";

struct ProbeCase {
    const char* name;
    Origin origin;
    std::string path;
    std::string protocol;
    Proxy proxy;
    std::string username;
    std::string password;
    ProbeOutcome expected;
    // When set, expected's text is only the start of the outcome's text and this
    // text must occur in the rest (for messages that end in OpenSSL's own words).
    std::string alsoContains = {};
};

// gtest prints a failing case by this instead of its bytes.
inline void PrintTo(const ProbeCase& c, std::ostream* out) {
    *out << c.name;
}

inline std::string caseName(const ::testing::TestParamInfo<ProbeCase>& info) {
    return info.param.name;
}

// Fetches the case's URL through its proxy and compares the result.
class ProbeThroughRealServers : public ::testing::TestWithParam<ProbeCase> {
protected:
    void SetUp() override;
};

} // namespace sievegate::realserverprobe
