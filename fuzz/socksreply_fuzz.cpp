// The SOCKS 4 and 5 exchanges: the answers a server sends, read in the order and
// sizes the probe reads them (into a reply buffer of the probe's size), and the
// requests built from names and credentials the list supplies.
//
// Input: a mode byte, then the server's bytes; in mode 3 a user name, a password
// and a host separated by NUL bytes instead.
#include "engine/probe/socksmessages.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace sievegate;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz_socks: %s\n", what);
    std::abort();
}

// The probe reads a SOCKS 5 answer into 262 bytes: the longest reply, with a
// 255-byte name.
constexpr std::size_t replySize = 262;

// Takes exactly size bytes from the server's bytes, as an exact read does.
bool take(std::string_view& server, unsigned char* into, std::size_t size) {
    if (server.size() < size)
        return false;
    std::memcpy(into, server.data(), size);
    server.remove_prefix(size);
    return true;
}

void checkMessage(const char* message) {
    if (message && std::strlen(message) == 0)
        fault("empty failure message");
}

void socks4Answer(std::string_view server) {
    std::array<unsigned char, 8> reply{};
    if (take(server, reply.data(), reply.size()))
        checkMessage(socks4ReplyMessage(reply[1]));
}

void socks5Answer(std::string_view server, bool withCredentials) {
    std::array<unsigned char, replySize> reply{};
    if (!take(server, reply.data(), 2) || reply[1] != (withCredentials ? 2 : 0))
        return;
    if (withCredentials && (!take(server, reply.data(), 2) || reply[1] != 0))
        return;
    if (!take(server, reply.data(), 5))
        return;
    if (const char* message = socks5ReplyMessage(reply[1])) {
        checkMessage(message);
        return;
    }
    const int rest = socks5ReplyRemainder(reply[3], reply[4]);
    if (rest < 0)
        return;
    if (5 + static_cast<std::size_t>(rest) > reply.size())
        fault("reply remainder beyond the reply buffer");
    take(server, reply.data() + 5, static_cast<std::size_t>(rest));
}

std::string_view nextField(std::string_view& text) {
    const std::size_t end = text.find('\0');
    std::string_view field = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return field;
}

// The requests: lengths as declared, and a connect request's address read back
// by the rule that reads a reply's (both have the same form).
void requests(std::string_view text) {
    const std::string_view user = nextField(text);
    const std::string_view password = nextField(text);
    const std::string_view host = nextField(text);

    const std::string auth = socks5AuthRequest(user, password);
    const std::size_t userLength = std::min<std::size_t>(user.size(), 255);
    const std::size_t passwordLength = std::min<std::size_t>(password.size(), 255);
    if (auth.size() != 3 + userLength + passwordLength ||
        static_cast<unsigned char>(auth[1]) != userLength ||
        static_cast<unsigned char>(auth[2 + userLength]) != passwordLength)
        fault("authentication request lengths");

    for (bool ipv6 : {false, true}) {
        const std::string connect = socks5ConnectRequest(host, ipv6, 443);
        if (connect.size() < 7)
            fault("connect request too short");
        const int rest = socks5ReplyRemainder(static_cast<unsigned char>(connect[3]),
                                              static_cast<unsigned char>(connect[4]));
        if (rest < 0 || 5 + static_cast<std::size_t>(rest) != connect.size())
            fault("connect request address length");
    }

    const std::string socks4a = socks4aRequest(1080, user, host);
    if (socks4a.size() != 8 + user.size() + 1 + host.size() + 1)
        fault("SOCKS 4A request length");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string_view server(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        socks4Answer(server);
        break;
    case 1:
        socks5Answer(server, false);
        break;
    case 2:
        socks5Answer(server, true);
        break;
    case 3:
        requests(server);
        break;
    }
    return 0;
}
