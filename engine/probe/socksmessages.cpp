/*
 * Builds the requests a SOCKS client sends and interprets the codes that come back, without doing
 * any network traffic itself. Each builder returns the complete bytes of one message in a
 * std::string, which may contain zero bytes, so its size and not a terminator marks the end. The
 * reply functions take single bytes already picked out of an answer.
 */
#include "engine/probe/socksmessages.h"

#include <arpa/inet.h>

#include <algorithm>

namespace sievegate {

namespace {

void appendPort(std::string& out, std::uint16_t port) {
    // High byte first whatever the machine's byte order: port 1080 is 0x0438 and goes out as 04
    // 38.
    out += static_cast<char>(port >> 8);
    out += static_cast<char>(port & 0xff);
}

void appendCut(std::string& out, std::string_view text) {
    // The length travels in one byte, so it is limited before the cast; a text of 300 bytes
    // becomes the byte 255 and its first 255 bytes.
    std::size_t length = std::min<std::size_t>(text.size(), 255);
    out += static_cast<char>(length);
    out.append(text.substr(0, length));
}

} // namespace

std::string socks4Request(std::uint16_t port, const std::array<unsigned char, 4>& address,
                          std::string_view userId) {
    std::string out;
    // Nine fixed bytes: version, command, two for the port, four for the address and the closing
    // zero.
    out.reserve(9 + userId.size());
    out += '\x04';
    out += '\x01';
    appendPort(out, port);
    out.append(reinterpret_cast<const char*>(address.data()), address.size());
    out += userId;
    out += '\0';
    return out;
}

std::string socks4aRequest(std::uint16_t port, std::string_view userId, std::string_view host) {
    // An address with three zero bytes and a nonzero last one tells a 4A server to resolve the
    // name that follows the user id.
    std::string out = socks4Request(port, {0, 0, 0, 1}, userId);
    out += host;
    out += '\0';
    return out;
}

const char* socks4ReplyMessage(unsigned char code) {
    switch (code) {
    case 90: return nullptr;
    case 91: return "Request rejected or failed.";
    case 92: return "Request rejected because SOCKS server cannot connect.";
    case 93:
        return "Request rejected because the client program and identd report different "
               "user-ids.";
    default:
        return socksUnknownMessage;
    }
}

std::string socks5Greeting(bool withCredentials) {
    // The brace list keeps all three characters; built from a C string, the text would stop at a
    // zero method byte.
    return std::string{'\x05', '\x01', withCredentials ? '\x02' : '\x00'};
}

std::string socks5AuthRequest(std::string_view username, std::string_view password) {
    std::string out;
    out.reserve(3 + username.size() + password.size());
    out += '\x01';
    appendCut(out, username);
    appendCut(out, password);
    return out;
}

std::string socks5ConnectRequest(std::string_view host, bool isIpv6Literal, std::uint16_t port) {
    std::string out{'\x05', '\x01', '\x00'};
    // inet_pton needs a terminated string, which a string_view does not promise.
    std::string name(host);
    unsigned char address[16];
    if (isIpv6Literal && inet_pton(AF_INET6, name.c_str(), address) == 1) {
        out += '\x04';
        out.append(reinterpret_cast<const char*>(address), 16);
    } else if (!isIpv6Literal && inet_pton(AF_INET, name.c_str(), address) == 1) {
        out += '\x01';
        out.append(reinterpret_cast<const char*>(address), 4);
    } else {
        // Text that does not parse as the kind of literal isIpv6Literal announces also ends up
        // here and is sent as a name.
        out += '\x03';
        appendCut(out, host);
    }
    appendPort(out, port);
    return out;
}

const char* socks5ReplyMessage(unsigned char code) {
    switch (code) {
    case 0: return nullptr;
    case 1: return "General SOCKS server failure.";
    case 2: return "Connection not allowed by ruleset.";
    case 3: return "Network unreachable.";
    case 4: return "Host unreachable.";
    case 5: return "Connection refused.";
    case 6: return "TTL expired.";
    case 7: return "Command not supported.";
    case 8: return "Address type not supported.";
    default:
        return socksUnknownMessage;
    }
}

int socks5ReplyRemainder(unsigned char addressType, unsigned char firstAddressByte) {
    switch (addressType) {
    // The first five bytes of a reply already include one address byte, so 3 address bytes and 2
    // port bytes remain.
    case 1: return 4 - 1 + 2;
    // For a name that fifth byte is its length: 11 means 11 + 2 = 13 bytes are still to come.
    case 3: return firstAddressByte + 2;
    case 4: return 16 - 1 + 2;
    default: return -1;
    }
}

} // namespace sievegate
