/*
 * Holds the checks made on a client, a port and a destination before anything is dialled, and the
 * parsers that turn header text into credentials and dial targets. Each function works from its
 * arguments alone and keeps no state, so no order of calls is imposed here. For an HTTP client the
 * path runs from basicCredentials to admitClient, then for CONNECT through authorityTarget,
 * connectPortAllowed and isOwnAddress. clientAllowed comes before all of these, in the server's
 * accept loop. Malformed text is reported as nullopt, which the callers turn into a refusal or
 * treat as absent credentials.
 */
#include "engine/gateway/frontrules.h"

#include "engine/platform/asciicase.h"

#include <algorithm>
#include <charconv>

namespace sievegate {

namespace {

namespace ip = boost::asio::ip;

// Returns -1 for a character outside the alphabet. That includes '=', so padding in the middle of
// a text makes decodeBase64 fail.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Padding is optional. Each character adds 6 bits, and a byte leaves as soon as 8 are waiting: for
// "TW", 19 and 22 make 1238 with 12 bits waiting, and 1238 >> 4 is 77, 'M'. The 4 bits left over
// at the end are dropped.
std::optional<std::string> decodeBase64(std::string_view text) {
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int value = base64Value(c);
        if (value < 0)
            return std::nullopt;
        // Bits already written out are not cleared. They move up and fall off the top, which is
        // well defined for an unsigned, and the 0xFF mask below keeps them out of the output.
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// Compares without stopping at the first difference, so the time taken tells
// nothing of how much of a password was right.
bool sameSecret(std::string_view a, std::string_view b) {
    // The loop covers only a, so without this a longer b that begins with a would compare equal.
    unsigned difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |=
            static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    return difference == 0;
}

} // namespace

std::optional<ClientUser> admitClient(const GatewayConfig& config, std::string_view userName,
                                      std::string_view password) {
    ClientUser user = parseClientUser(userName);
    // The name compared is the parsed user.name, not the raw userName, which may carry further
    // parts.
    if (config.authUser &&
        (!sameSecret(user.name, *config.authUser) || !sameSecret(password, config.authPassword)))
        return std::nullopt;
    return user;
}

bool isOwnAddress(const std::vector<ip::tcp::endpoint>& own, const DialTarget& target) {
    boost::system::error_code ec;
    const ip::address address = ip::make_address(target.host, ec);
    // A host name leaves ec set, so address is consulted only behind !ec.
    const bool local = equalsIgnoringAsciiCase(target.host, "localhost") ||
                       (!ec && (address.is_loopback() || address.is_unspecified()));
    return std::any_of(own.begin(), own.end(), [&](const ip::tcp::endpoint& endpoint) {
        if (endpoint.port() != target.port)
            return false;
        if (endpoint.address().is_unspecified())
            return local;
        return local || (!ec && address == endpoint.address());
    });
}

bool connectPortAllowed(const GatewayConfig& config, std::uint16_t port) {
    return std::find(config.connectPorts.begin(), config.connectPorts.end(), port) !=
           config.connectPorts.end();
}

bool clientAllowed(const GatewayConfig& config, const ip::address& address) {
    // An empty list means no restriction, not that nobody may connect.
    if (config.allow.empty())
        return true;
    return std::any_of(config.allow.begin(), config.allow.end(),
                       [&](const AddressRange& range) { return range.contains(address); });
}

std::optional<std::pair<std::string, std::string>> basicCredentials(std::string_view value) {
    const std::size_t space = value.find(' ');
    if (space == std::string_view::npos ||
        !equalsIgnoringAsciiCase(value.substr(0, space), "Basic"))
        return std::nullopt;
    std::string_view encoded = value.substr(space + 1);
    while (!encoded.empty() && encoded.front() == ' ')
        encoded.remove_prefix(1);
    auto decoded = decodeBase64(encoded);
    if (!decoded)
        return std::nullopt;
    // The first colon divides, so a password may contain colons: "user:a:b" gives "user" and
    // "a:b".
    const std::size_t colon = decoded->find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    return std::make_pair(decoded->substr(0, colon), decoded->substr(colon + 1));
}

std::optional<DialTarget> authorityTarget(std::string_view authority) {
    DialTarget target;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        // For "[::1]:443" close is 4, so the host is the 3 characters from index 1 and the port
        // starts at index 6.
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close + 1 >= authority.size() ||
            authority[close + 1] != ':')
            return std::nullopt;
        target.host = authority.substr(1, close - 1);
        target.ipv6Literal = true;
        port = authority.substr(close + 2);
        boost::system::error_code ec;
        ip::make_address_v6(target.host, ec);
        if (ec)
            return std::nullopt;
    } else {
        // An IPv6 address without brackets is refused, since in "::1:443" nothing tells the port
        // from the last group.
        const std::size_t colon = authority.rfind(':');
        if (colon == std::string_view::npos || colon == 0 ||
            authority.substr(0, colon).find(':') != std::string_view::npos)
            return std::nullopt;
        target.host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    unsigned number = 0;
    // The check of end refuses trailing text such as "443x". 65536 parses but fails the range
    // check, so the cast below loses nothing.
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || error != std::errc{} || end != port.data() + port.size() || number == 0 ||
        number > 65535)
        return std::nullopt;
    target.port = static_cast<std::uint16_t>(number);
    return target;
}

} // namespace sievegate
