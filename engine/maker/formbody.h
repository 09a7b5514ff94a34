#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

// The pieces of a request to the maker's server that need no network.

// "name=value" lines as an HTML-form body: each line split at its first "="
// (a line without one is a name with an empty value), name and value
// percent-encoded as UTF-8, the pairs joined by "&".
std::string formBody(const std::vector<std::string>& fields);

// An address taken apart. secure: the scheme is "https://", whatever its letter
// case. authority is the host with its port as written, for the Host header.
struct MakerAddress {
    bool secure = false;
    std::string authority;
    std::string host; // without the brackets of an IPv6 literal
    bool ipv6Literal = false;
    std::uint16_t port = 0;
    std::string target; // path and query, "/" when the address has none
};

// nullopt for an address without "scheme://", an empty host, or a bad port.
std::optional<MakerAddress> parseMakerAddress(std::string_view address);

// A reply body as UTF-8 text, decoded by the charset of contentType (the
// Content-Type header's value); UTF-8 when it declares none or one that is not
// known. Bytes that don't decode become substitution characters.
std::string decodeReplyText(std::string_view body, std::string_view contentType);

} // namespace sievegate
