/*
 * Turns input lines and typed captions into entries, and entries back into captions and address
 * fields. normaliseProxyLine builds entries from a protocol and an address, while fromCaption may
 * keep the whole caption and set m_wholeCaption. address() and appendCaption() consult that flag,
 * because it decides whether m_text can still carry a scheme; fields() and caption() build on
 * those two. Addresses and fields are views into the entry's own text.
 */
#include "engine/list/proxyentry.h"

namespace sievegate {

namespace {

constexpr std::string_view schemeSeparator = "://";

// The protocol a scheme word stands for; nullopt for a word that names none.
std::optional<Protocol> protocolOfScheme(std::string_view scheme) {
    // Expects lower case, as proxyScheme returns it.
    if (scheme == "http" || scheme == "https")
        return Protocol::Http;
    if (scheme == "socks4")
        return Protocol::Socks4;
    if (scheme == "socks4a")
        return Protocol::Socks4a;
    if (scheme == "socks5" || scheme == "socks")
        return Protocol::Socks5;
    return std::nullopt;
}

std::string_view defaultPortText(Protocol protocol) {
    return protocol == Protocol::Http ? ":8080" : ":1080";
}

} // namespace

std::string proxyScheme(std::string_view text) {
    std::size_t separator = text.find(schemeSeparator);
    if (separator == std::string_view::npos || separator == 0)
        return {};
    std::string scheme(text.substr(0, separator));
    // Just the ASCII letters change, so the result does not depend on the locale and UTF-8 bytes
    // pass through.
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return scheme;
}

// Unlike proxyScheme, this also accepts a "://" at the very start and cuts it off, so callers
// check for a usable scheme first.
std::string_view proxyAddress(std::string_view text) {
    std::size_t separator = text.find(schemeSeparator);
    if (separator == std::string_view::npos)
        return text;
    return text.substr(separator + schemeSeparator.size());
}

ProxyEntry::ProxyEntry(Protocol protocol, std::string_view address)
    : m_text(address.data(), address.size()), m_protocol(protocol) {}

ProxyEntry::ProxyEntry(Protocol protocol, std::initializer_list<std::string_view> addressPieces)
    : m_protocol(protocol) {
    // The length is summed first so that appending the pieces never reallocates.
    std::size_t length = 0;
    for (std::string_view piece : addressPieces)
        length += piece.size();
    m_text.reserve(length);
    for (std::string_view piece : addressPieces)
        m_text.append(piece.data(), piece.size());
}

ProxyEntry ProxyEntry::fromCaption(std::string_view caption) {
    const std::string scheme = proxyScheme(caption);
    const std::optional<Protocol> named = protocolOfScheme(scheme);
    ProxyEntry entry;
    if (named && caption.starts_with(protocolName(*named)) &&
        caption.substr(protocolName(*named).size()).starts_with(schemeSeparator)) {
        // Written as the normaliser writes it: kept as protocol and address.
        entry.m_protocol = *named;
        const std::string_view address = proxyAddress(caption);
        entry.m_text.assign(address.data(), address.size());
        return entry;
    }
    entry.m_text.assign(caption.data(), caption.size());
    entry.m_wholeCaption = true;
    entry.m_named = named.has_value();
    // Http is a mere filler when no protocol was named: protocol() hides it, and a fixed value
    // keeps the defaulted comparison consistent.
    entry.m_protocol = named.value_or(Protocol::Http);
    return entry;
}

std::optional<Protocol> ProxyEntry::protocol() const {
    if (!m_named)
        return std::nullopt;
    return m_protocol;
}

// A short text lives inside the entry itself, so the view must not be used after the entry is
// moved, changed or destroyed.
std::string_view ProxyEntry::address() const {
    const std::string_view text = textView();
    if (!m_wholeCaption)
        return text;
    // Only a scheme of at least one character counts: "://" at the start
    // belongs to the address.
    return proxyScheme(text).empty() ? text : proxyAddress(text);
}

ProxyFields ProxyEntry::fields() const {
    const std::string_view address = this->address();
    ProxyFields fields;
    if (address.find(':') == std::string_view::npos) {
        // Only a caption typed by hand lacks a port: the whole text is the host.
        fields.host = address;
        return fields;
    }
    std::string_view* pieces[] = {&fields.host, &fields.port, &fields.username, &fields.password};
    std::size_t start = 0;
    for (std::string_view* piece : pieces) {
        // On the last piece colon is npos, and substr cuts the oversized count down to the end of
        // the address.
        const std::size_t colon = address.find(':', start);
        *piece = address.substr(start, colon - start);
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    return fields;
}

std::string ProxyEntry::caption() const {
    std::string text;
    appendCaption(text);
    return text;
}

void ProxyEntry::appendCaption(std::string& out) const {
    if (!m_wholeCaption) {
        out += protocolName(m_protocol);
        out += schemeSeparator;
    }
    out += textView();
}

// The capacity of an empty string is the in-place limit; above it, one byte is added for the
// terminating zero.
std::size_t ProxyEntry::heapBytes() const {
    // A short text lives inside the string itself.
    return m_text.capacity() > Text().capacity() ? m_text.capacity() + 1 : 0;
}

void normaliseProxyLine(std::string_view line, std::vector<ProxyEntry>& out) {
    std::optional<Protocol> protocol;
    std::string_view address = line;
    if (std::string scheme = proxyScheme(line); !scheme.empty()) {
        protocol = protocolOfScheme(scheme);
        address = proxyAddress(line);
    }

    // Only host and port matter here; the port is "missing" when it is absent or
    // exactly "0".
    std::string_view host;
    std::string_view port = "0";
    if (std::size_t colon = address.find(':'); colon != std::string_view::npos) {
        host = address.substr(0, colon);
        std::string_view afterHost = address.substr(colon + 1);
        port = afterHost.substr(0, afterHost.find(':'));
    }
    const bool portMissing = port == "0";

    if (protocol) {
        if (portMissing)
            out.emplace_back(*protocol, std::initializer_list<std::string_view>{
                                            address, defaultPortText(*protocol)});
        else
            out.emplace_back(*protocol, address);
        return;
    }
    for (Protocol each : {Protocol::Http, Protocol::Socks4, Protocol::Socks4a, Protocol::Socks5}) {
        if (portMissing)
            out.emplace_back(
                each, std::initializer_list<std::string_view>{address, defaultPortText(each)});
        else
            out.emplace_back(each, std::initializer_list<std::string_view>{host, ":", port});
    }
}

} // namespace sievegate
