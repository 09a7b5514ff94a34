#pragma once

#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string_view>

namespace sievegate {

// An address block in CIDR notation ("192.168.0.0/16", "::1/128"; a bare
// address is a block of one). An IPv4-mapped IPv6 client counts as IPv4.
class AddressRange {
public:
    // nullopt for anything but an address with an optional prefix length that
    // fits it.
    static std::optional<AddressRange> parse(std::string_view text);

    bool contains(const boost::asio::ip::address& address) const;

private:
    boost::asio::ip::address m_network;
    unsigned m_prefix = 0;
};

} // namespace sievegate
