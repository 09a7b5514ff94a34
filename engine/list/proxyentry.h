#pragma once

#include "engine/list/protocol.h"

#include <boost/container/string.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

// The lower-cased text before the first "://" when at least one character stands
// before it; else "".
std::string proxyScheme(std::string_view text);

// The text after the first "://"; the whole text when it holds none.
std::string_view proxyAddress(std::string_view text);

// The fields of an entry's address, in place: host, port, user name and
// password are its first four ":"-separated pieces; empty fields keep their
// place and pieces after the fourth are ignored. An address without any ":" is
// all host, with the port "0".
struct ProxyFields {
    std::string_view host;
    std::string_view port = "0";
    std::string_view username;
    std::string_view password;
};

// One proxy of the list: its protocol and its address. Made once, by the
// normaliser from an input line or from a caption the user typed; the caption
// the list shows and saves is rendered from it, and the probe reads its fields
// where they stand. A row keeps only its address text (the scheme is the
// protocol), unless the caption was typed in a form of its own, which is then
// kept whole so that it shows and saves exactly as typed.
class ProxyEntry {
public:
    ProxyEntry() = default;
    // protocol://address, the form every normalised entry has.
    ProxyEntry(Protocol protocol, std::string_view address);
    // protocol://address, the address given in pieces.
    ProxyEntry(Protocol protocol, std::initializer_list<std::string_view> addressPieces);
    // A caption as typed: a recognised scheme names the protocol ("https" is
    // http, "socks" socks5); without one the entry names none, and the default
    // protocol in force when its check starts applies.
    static ProxyEntry fromCaption(std::string_view caption);

    // nullopt: the entry names no protocol.
    std::optional<Protocol> protocol() const;
    Protocol protocolOr(Protocol fallback) const { return protocol().value_or(fallback); }
    std::string_view address() const;
    ProxyFields fields() const;

    std::string caption() const;
    void appendCaption(std::string& out) const;

    // The bytes the entry keeps outside itself, for memory figures.
    std::size_t heapBytes() const;

    bool operator==(const ProxyEntry&) const = default;

private:
    // Holds up to 22 bytes in place (std::string: 15), so the address of a
    // usual entry, "255.255.255.255:65535" and shorter, needs no allocation of
    // its own; a list of millions of rows is made without one per row.
    using Text = boost::container::string;

    std::string_view textView() const { return {m_text.data(), m_text.size()}; }

    Text m_text; // the address, or the whole caption when m_wholeCaption
    Protocol m_protocol = Protocol::Http;
    bool m_named = true;
    bool m_wholeCaption = false;
};

// The normalising rule of one input line: appends the one or four entries that
// line becomes to out, in order. Never rejects a line.
void normaliseProxyLine(std::string_view line, std::vector<ProxyEntry>& out);

} // namespace sievegate
