#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sievegate {

// The bytes of the SOCKS 4, 4A and 5 exchanges (RFC 1928, RFC 1929) and the
// messages of their answers. Numbers are in network byte order.

// SOCKS 4 connect: VN 4, CD 1, port, IPv4 address, user id, zero byte.
std::string socks4Request(std::uint16_t port, const std::array<unsigned char, 4>& address,
                          std::string_view userId);
// SOCKS 4A connect: address 0.0.0.1, then the host name with its own zero byte.
std::string socks4aRequest(std::uint16_t port, std::string_view userId, std::string_view host);
// The failure message of a SOCKS 4 answer code, nullptr for 90 (granted).
const char* socks4ReplyMessage(unsigned char code);

// Greeting offering exactly one method: 2 (user name and password) or 0 (none).
std::string socks5Greeting(bool withCredentials);
// RFC 1929 request, each part cut to 255 bytes.
std::string socks5AuthRequest(std::string_view username, std::string_view password);
// Connect request for an IPv4 literal, an IPv6 literal (isIpv6Literal) or a name
// (cut to 255 bytes).
std::string socks5ConnectRequest(std::string_view host, bool isIpv6Literal, std::uint16_t port);
// The failure message of a SOCKS 5 reply code, nullptr for 0 (succeeded).
const char* socks5ReplyMessage(unsigned char code);
// Bytes of a successful reply still to read once its first five bytes are in:
// the rest of the bound address and the port. -1 for an unknown address type.
int socks5ReplyRemainder(unsigned char addressType, unsigned char firstAddressByte);

inline constexpr const char* socksNoAnswerMessage = "Socks server did not respond.";
inline constexpr const char* socksMethodMessage = "Invalid socks authentication method.";
inline constexpr const char* socksAuthMessage = "Authentication error to socks server.";
inline constexpr const char* socksUnknownMessage = "Unknown socks error.";

} // namespace sievegate
