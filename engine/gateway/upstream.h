#pragma once

#include "engine/list/protocol.h"

#include <cstdint>
#include <string>

namespace sievegate {

// One proxy the gateway sends requests through, with what the list knew of it.
struct Upstream {
    Protocol protocol = Protocol::Http;
    std::string host; // an IPv6 literal without brackets
    std::uint16_t port = 0;
    std::string username;
    std::string password;
    // Upper-case ISO 3166 code; empty: unknown.
    std::string country;

    // scheme://host:port, never the credentials: the name in replies and status.
    std::string label() const;
    // What tells two upstreams apart across reloads: the label and the credentials.
    std::string key() const;

    bool operator==(const Upstream&) const = default;
};

} // namespace sievegate
