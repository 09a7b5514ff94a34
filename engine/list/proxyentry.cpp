#include "engine/list/proxyentry.h"

namespace sievegate {

namespace {

constexpr std::string_view schemeSeparator = "://";

// The protocol a scheme word stands for; "" for a word that names none.
std::string_view ProtocolOfScheme(std::string_view scheme) {
    if (scheme == "http" || scheme == "https")
        return "http";
    if (scheme == "socks4")
        return "socks4";
    if (scheme == "socks4a")
        return "socks4a";
    if (scheme == "socks5" || scheme == "socks")
        return "socks5";
    return {};
}

std::string_view DefaultPortText(std::string_view protocol) {
    return protocol == "http" ? ":8080" : ":1080";
}

// Fields 1 to 4 of an address part that holds at least one ":". Empty fields keep
// their place; fields after the fourth are ignored.
void SplitAddressFields(std::string_view address, ProxyEntryParts& parts) {
    std::string* fields[] = {&parts.Host, &parts.Port, &parts.Username, &parts.Password};
    std::size_t start = 0;
    for (std::string* field : fields) {
        std::size_t colon = address.find(':', start);
        *field = std::string(address.substr(start, colon - start));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
}

} // namespace

std::string ProxyScheme(std::string_view text) {
    std::size_t separator = text.find(schemeSeparator);
    if (separator == std::string_view::npos || separator == 0)
        return {};
    std::string scheme(text.substr(0, separator));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return scheme;
}

std::string_view ProxyAddress(std::string_view text) {
    std::size_t separator = text.find(schemeSeparator);
    if (separator == std::string_view::npos)
        return text;
    return text.substr(separator + schemeSeparator.size());
}

ProxyEntryParts SplitProxyEntry(std::string_view entry, std::string_view DefaultProtocol) {
    ProxyEntryParts parts;
    std::string scheme = ProxyScheme(entry);
    std::string_view rest = entry;
    if (!scheme.empty()) {
        parts.Protocol = ProtocolOfScheme(scheme);
        rest = ProxyAddress(entry);
    }
    if (parts.Protocol.empty())
        parts.Protocol = DefaultProtocol;
    if (rest.find(':') != std::string_view::npos)
        SplitAddressFields(rest, parts);
    else
        // Only a caption edited in place lacks a port: the whole text is the host.
        parts.Host = rest;
    return parts;
}

void NormaliseProxyLine(std::string_view line, std::vector<std::string>& out) {
    std::string_view protocol;
    std::string_view address = line;
    std::string scheme = ProxyScheme(line);
    if (!scheme.empty()) {
        protocol = ProtocolOfScheme(scheme);
        address = ProxyAddress(line);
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

    auto entry = [](std::string_view scheme, std::initializer_list<std::string_view> pieces) {
        std::size_t length = scheme.size() + schemeSeparator.size();
        for (std::string_view piece : pieces)
            length += piece.size();
        std::string text;
        text.reserve(length);
        text += scheme;
        text += schemeSeparator;
        for (std::string_view piece : pieces)
            text += piece;
        return text;
    };

    if (!protocol.empty()) {
        if (portMissing)
            out.push_back(entry(protocol, {address, DefaultPortText(protocol)}));
        else
            out.push_back(entry(protocol, {address}));
        return;
    }
    static constexpr std::string_view allProtocols[] = {"http", "socks4", "socks4a", "socks5"};
    for (std::string_view each : allProtocols) {
        if (portMissing)
            out.push_back(entry(each, {address, DefaultPortText(each)}));
        else
            out.push_back(entry(each, {host, ":", port}));
    }
}

} // namespace sievegate
