#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sievegate {

// The pieces of a test URL that the probe puts on the wire.
struct ProbeUrl {
    bool https = false;
    std::string host; // as written, without the brackets of an IPv6 literal
    bool ipv6Literal = false;
    std::uint16_t port = 80;
    std::string target; // path and query in origin form, "/" at least

    // host, bracketed when it is an IPv6 literal
    std::string hostText() const;
    // hostText(), with ":" and the port unless it is the scheme's default
    std::string authority() const;
    // scheme "://" authority() target: the request target for an HTTP proxy
    std::string absoluteForm() const;
    // hostText() ":" port, the port always written: the CONNECT target
    std::string tunnelTarget() const;
};

enum class UrlProblem { None, UnknownScheme, BadPort, NoHost };

// Takes an "http" or "https" URL apart. User information and fragment are
// dropped; bytes that may not stand in a request target (blanks, controls,
// bytes above 127) are percent-encoded.
UrlProblem parseProbeUrl(std::string_view text, ProbeUrl& url);

} // namespace sievegate
