/*
 * Parses an address block and tests whether an address lies in it. Both sides are first brought to
 * the same form, IPv4-mapped IPv6 becoming plain IPv4, and then compared bit by bit up to the
 * prefix length.
 */
#include "engine/gateway/addressrange.h"

#include <array>
#include <charconv>
#include <string>

namespace sievegate {

namespace {

namespace ip = boost::asio::ip;

ip::address plain(const ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return ip::make_address_v4(ip::v4_mapped, address.to_v6());
    return address;
}

template <std::size_t size>
bool samePrefix(const std::array<unsigned char, size>& a, const std::array<unsigned char, size>& b,
                unsigned prefix) {
    for (std::size_t i = 0; i < size && prefix > 0; ++i) {
        const unsigned bits = prefix >= 8 ? 8 : prefix;
        // A prefix of 12 compares the first byte under 0xFF and the second under 0xF0, then stops.
        // A prefix of 0 compares nothing, so it matches the whole address family.
        const auto mask = static_cast<unsigned char>(0xFF00u >> bits);
        if ((a[i] & mask) != (b[i] & mask))
            return false;
        prefix -= bits;
    }
    return true;
}

} // namespace

std::optional<AddressRange> AddressRange::parse(std::string_view text) {
    const std::size_t slash = text.find('/');
    boost::system::error_code ec;
    const ip::address address = ip::make_address(std::string(text.substr(0, slash)), ec);
    if (ec)
        return std::nullopt;
    AddressRange range;
    range.m_network = plain(address);
    // Measured after the mapping, so a mapped IPv6 address takes a prefix of at most 32.
    const unsigned width = range.m_network.is_v4() ? 32 : 128;
    range.m_prefix = width;
    if (slash != std::string_view::npos) {
        const std::string_view length = text.substr(slash + 1);
        unsigned prefix = 0;
        const auto [end, error] =
            std::from_chars(length.data(), length.data() + length.size(), prefix);
        // The end check refuses trailing text such as "24x"; from_chars itself refuses signs,
        // blanks and numbers too large for unsigned.
        if (length.empty() || error != std::errc{} || end != length.data() + length.size() ||
            prefix > width)
            return std::nullopt;
        range.m_prefix = prefix;
    }
    return range;
}

bool AddressRange::contains(const ip::address& candidate) const {
    const ip::address address = plain(candidate);
    // to_v4() and to_v6() throw for the other family, so the families have to agree first.
    if (address.is_v4() != m_network.is_v4())
        return false;
    if (address.is_v4())
        return samePrefix(address.to_v4().to_bytes(), m_network.to_v4().to_bytes(), m_prefix);
    return samePrefix(address.to_v6().to_bytes(), m_network.to_v6().to_bytes(), m_prefix);
}

} // namespace sievegate
