#pragma once

#include "engine/list/protocol.h"

#include <cstdint>
#include <string>

namespace sievegate {

// Everything one probe needs: the proxy as its entry names it, the test URL,
// and the limits and user agent of the settings in force when the row started.
struct ProbeRequest {
    // Direct: no proxy, the URL is fetched directly.
    Protocol protocol = Protocol::Http;
    // The proxy's host name or address; empty: no proxy, the URL is fetched directly.
    std::string host;
    // The port as the entry writes it; proxyPortNumber turns it into a number.
    std::string port;
    // Empty: no authentication is offered (an HTTP proxy still gets the Basic
    // credentials of an empty name and password).
    std::string username;
    std::string password;
    // The test URL, "http" or "https".
    std::string url;
    // Milliseconds. Connect: above 0 limits each connection attempt, 0 leaves it
    // to the system, below 0 fails at once. Read: above 0 limits each wait for
    // data, 0 waits without limit.
    std::int32_t connectTimeout = 0;
    std::int32_t readTimeout = 0;
    // Empty: no User-Agent header.
    std::string userAgent;
};

} // namespace sievegate
