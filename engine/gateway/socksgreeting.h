#pragma once

#include "engine/gateway/upstreamdial.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sievegate {

// Readers of what a SOCKS 5 client sends the front (RFC 1928, RFC 1929). Each
// reads from the start of bytes and sets used to the bytes it took once Done.
enum class SocksRead { NeedMore, Done, Bad };

// The method offers: VER 5, NMETHODS, METHODS.
struct SocksOffer {
    bool noAuthentication = false;
    bool userPassword = false;
};
SocksRead readSocksOffer(std::string_view bytes, SocksOffer& offer, std::size_t& used);

// RFC 1929: VER 1, ULEN, UNAME, PLEN, PASSWD.
SocksRead readSocksCredentials(std::string_view bytes, std::string& userName, std::string& password,
                               std::size_t& used);

// The request: VER 5, CMD, RSV, ATYP, DST.ADDR, DST.PORT. A name is taken as
// it stands, an IPv4 or IPv6 address in its text form.
struct SocksRequest {
    std::uint8_t command = 0; // 1 CONNECT; the front takes no other
    DialTarget target;
    // The reply code for a request that reads but can't be taken (8 for an
    // unknown address type); 0 otherwise.
    std::uint8_t problem = 0;
};
SocksRead readSocksRequest(std::string_view bytes, SocksRequest& request, std::size_t& used);

// A reply of the given code with an empty IPv4 bound address.
std::string socksReply(std::uint8_t code);

} // namespace sievegate
