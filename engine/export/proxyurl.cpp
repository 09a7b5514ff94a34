/*
 * Turns a working row into a proxy URL. appendProxyUrlLine decides whether the row yields a line
 * and settles the protocol, then appendProxyUrl assembles scheme, credentials, host and port. The
 * default protocol is applied before the test for Direct, because the default may itself be
 * Direct.
 */
#include "engine/export/proxyurl.h"

#include "engine/probe/proxyport.h"

#include <string_view>

namespace sievegate {

namespace {

std::string_view curlScheme(Protocol protocol) {
    // The probe hands names to a SOCKS 5 proxy; curl's socks5 would look them
    // up itself.
    return protocol == Protocol::Socks5 ? "socks5h" : protocolName(protocol);
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void appendPercentEncoded(std::string& out, std::string_view text) {
    constexpr std::string_view hexDigits = "0123456789ABCDEF";
    for (char each : text) {
        // Without the cast, a byte from 0x80 up could be negative, and the shift below would index
        // outside hexDigits.
        const auto c = static_cast<unsigned char>(each);
        if (isUnreserved(c)) {
            out += each;
        } else {
            // Each byte is escaped by itself: "@" (0x40) becomes "%40", and a two-byte UTF-8
            // character becomes two escapes.
            out += '%';
            out += hexDigits[c >> 4];
            out += hexDigits[c & 0xf];
        }
    }
}

} // namespace

void appendProxyUrl(std::string& out, Protocol protocol, const ProxyFields& fields) {
    out += curlScheme(protocol);
    out += "://";
    if (!fields.username.empty() || !fields.password.empty()) {
        appendPercentEncoded(out, fields.username);
        out += ':';
        appendPercentEncoded(out, fields.password);
        out += '@';
    }
    // A host that already has its brackets keeps them and gets no second pair: "::1" and "[::1]"
    // both end up as "[::1]".
    const bool bracketed = fields.host.find(':') != std::string_view::npos &&
                           !(fields.host.starts_with('[') && fields.host.ends_with(']'));
    if (bracketed)
        out += '[';
    out += fields.host;
    if (bracketed)
        out += ']';
    out += ':';
    out += std::to_string(proxyPortNumber(fields.port, protocol == Protocol::Http ? 8080 : 1080));
}

void appendProxyUrlLine(std::string& out, const ExportRow& row, Protocol defaultProtocol) {
    if (row.status != RowStatus::Success)
        return;
    const Protocol protocol = row.entry.protocolOr(defaultProtocol);
    const ProxyFields fields = row.entry.fields();
    if (protocol == Protocol::Direct || fields.host.empty())
        return;
    appendProxyUrl(out, protocol, fields);
    out += '\n';
}

} // namespace sievegate
