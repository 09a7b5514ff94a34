#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

// How much a proxy gives away about the user, from the least to the most
// discreet. Unknown: nothing could be graded (the test page is no judge's
// answer, or the user's own address could not be learnt).
enum class Anonymity : std::uint8_t { Unknown, Transparent, Anonymous, Elite };

// "unknown", "transparent", "anonymous", "elite": the names the exports and the
// command line use.
std::string_view anonymityName(Anonymity anonymity);
// The level of a name above, compared without regard to case; nullopt for any
// other text.
std::optional<Anonymity> anonymityNamed(std::string_view name);

// When the steps of one probe were reached, in microseconds from its start on a
// steady clock; -1: not reached.
struct ProbeTimings {
    // The TCP connection to the proxy (to the target when there is no proxy) is up.
    std::int64_t connected = -1;
    // The way to the target is ready: after the SOCKS exchange, the CONNECT
    // answer and the TLS handshake, as the probe needs them; for a plain HTTP
    // proxy the same as connected.
    std::int64_t tunnelReady = -1;
    // The first byte of the answer arrived. This is the row's latency.
    std::int64_t firstByte = -1;
    // The answer was read whole.
    std::int64_t done = -1;

    bool operator==(const ProbeTimings&) const = default;
};

// What a working proxy is worth, learnt from its probe and the page it fetched.
struct ProxyFacts {
    ProbeTimings timings;
    // The address the target saw, as the judge's page wrote it; empty: unknown.
    std::string exitAddress;
    Anonymity anonymity = Anonymity::Unknown;
    // The names of the request headers that decided the grade, as the judge saw
    // them (for example "Via", "X-Forwarded-For"); empty for elite and unknown.
    std::vector<std::string> decidingHeaders;
    // ISO 3166 code of the exit address, or of the proxy's own address when the
    // exit address is unknown (then countryOfEntry is true); empty: unknown.
    std::string country;
    bool countryOfEntry = false;

    // The row's latency in microseconds: the time to the first byte; -1 unknown.
    std::int64_t latency() const { return timings.firstByte; }

    bool operator==(const ProxyFacts&) const = default;
};

} // namespace sievegate
