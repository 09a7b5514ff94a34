/*
 * Turns the text of a proxy list into upstreams for the gateway. upstreamsOfText cuts it into
 * lines and tries three forms in order: a JSON row, a URL with credentials, brackets or socks5h,
 * and last whatever the list normaliser can read. JSON rows and normalised entries meet in
 * addUpstream, which applies the filter and checks host and port; URL lines are complete by
 * themselves and skip it. Lines that yield nothing usable are dropped without an error, and
 * duplicates are kept.
 */
#include "engine/gateway/upstreamlist.h"

#include "engine/export/exportrow.h"
#include "engine/facts/proxyfacts.h"
#include "engine/list/proxyentry.h"
#include "engine/platform/textfile.h"
#include "engine/probe/proxyport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace sievegate {

namespace {

using Json = nlohmann::json;

// A missing key and a value that is no string, such as null, both give an empty text, so an
// unknown country needs no case of its own.
std::string textOf(const Json& line, const char* key) {
    const auto found = line.find(key);
    return found != line.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Adds an entry if it passes the filter and has a usable host and port. facts may be null, as for
// plain lines; the country then stays empty, meaning unknown. facts is only needed during the
// call, since the country is copied.
void addUpstream(std::vector<Upstream>& out, const ProxyEntry& entry, const ProxyFacts* facts,
                 const UpstreamListOptions& options) {
    const ExportRow row{entry, RowStatus::Success, {}, facts};
    if (!options.filter.matches(row))
        return;
    Upstream upstream;
    upstream.protocol = entry.protocolOr(options.defaultProtocol);
    if (upstream.protocol == Protocol::Direct)
        return;
    const ProxyFields fields = entry.fields();
    upstream.host = fields.host;
    // Upstream keeps IPv6 hosts bare, and label() puts the brackets back: "[::1]" becomes "::1". A
    // lone "[]" is left as it is.
    if (upstream.host.size() > 2 && upstream.host.front() == '[' && upstream.host.back() == ']')
        upstream.host = upstream.host.substr(1, upstream.host.size() - 2);
    upstream.port = proxyPortNumber(fields.port, upstream.protocol == Protocol::Http ? 8080 : 1080);
    if (upstream.host.empty() || upstream.port == 0)
        return;
    upstream.username = fields.username;
    upstream.password = fields.password;
    if (facts)
        upstream.country = facts->country;
    out.push_back(std::move(upstream));
}

// A row of the checker's JSON lines.
void addJsonLine(std::vector<Upstream>& out, std::string_view line,
                 const UpstreamListOptions& options) {
    // With exceptions turned off, a broken line gives a discarded value, which is no object, so
    // the test below skips it and the rest of the list is still read.
    const Json row = Json::parse(line, nullptr, false);
    if (!row.is_object() || textOf(row, "status") != statusText(RowStatus::Success))
        return;
    const ProxyEntry entry = ProxyEntry::fromCaption(textOf(row, "entry"));
    ProxyFacts facts;
    facts.country = textOf(row, "country");
    facts.anonymity = leastAnonymityNamed(textOf(row, "anonymity")).value_or(Anonymity::Unknown);
    // The row has milliseconds and the timing is kept in thousandths of them: 12.5 becomes 12500.
    // Without a number the timing keeps its default.
    if (const auto latency = row.find("latency_ms"); latency != row.end() && latency->is_number())
        facts.timings.firstByte = std::llround(latency->get<double>() * 1000.0);
    addUpstream(out, entry, &facts, options);
}

// The value of a hex digit in either case, 0 to 15, or -1 for another character, which
// percentDecoded uses as its test.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes once, from left to right: "p%40ss" gives "p@ss" (4 * 16 + 0 = 64), and "%2540" gives
// "%40", as decoded text isn't read again. A "%" without two hex digits behind it, as in "50%" or
// "%zz", stays as it stands.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A line in the form curl takes and sievegate-check --format list writes:
// scheme://[user:password@]host:port, the credentials percent-encoded, an IPv6
// host in brackets, "socks5h" for SOCKS 5. nullopt for a line of another form,
// which the list normaliser reads.
std::optional<Upstream> urlFormUpstream(std::string_view line) {
    const std::size_t schemeEnd = line.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    const std::string scheme = proxyScheme(line);
    std::string_view address = line.substr(schemeEnd + 3);
    // The last "@" ends the credentials, so one left unencoded in a password does no harm:
    // "u:p@ss@host:80" splits into "u:p@ss" and "host:80".
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos && !address.starts_with('[') && scheme != "socks5h")
        return std::nullopt;
    Upstream upstream;
    if (scheme == "http" || scheme == "https")
        upstream.protocol = Protocol::Http;
    else if (scheme == "socks5h" || scheme == "socks5" || scheme == "socks")
        upstream.protocol = Protocol::Socks5;
    else if (scheme == "socks4" || scheme == "socks4a")
        upstream.protocol = protocolNamed(scheme);
    else
        return std::nullopt;
    if (at != std::string_view::npos) {
        const std::string_view userInfo = address.substr(0, at);
        // The first colon parts name and password, so "u:a:b" has the password "a:b". The split
        // comes before the decoding; otherwise an encoded colon in the name would be taken for the
        // separator.
        const std::size_t colon = userInfo.find(':');
        upstream.username = percentDecoded(userInfo.substr(0, colon));
        if (colon != std::string_view::npos)
            upstream.password = percentDecoded(userInfo.substr(colon + 1));
        address.remove_prefix(at + 1);
    }
    // Must come before the port is cut out, or "host:8080/" would have "8080/" as its port.
    while (!address.empty() && (address.back() == '/' || address.back() == ' '))
        address.remove_suffix(1);
    std::string_view port;
    if (address.starts_with('[')) {
        const std::size_t close = address.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // In "[::1]:1080" the closing bracket is at 4: the host is the 3 characters from 1, the
        // port starts at 6.
        upstream.host = address.substr(1, close - 1);
        if (close + 1 < address.size() && address[close + 1] == ':')
            port = address.substr(close + 2);
    } else {
        const std::size_t colon = address.find(':');
        upstream.host = address.substr(0, colon);
        if (colon != std::string_view::npos)
            port = address.substr(colon + 1);
    }
    // A missing port is passed on as "x", which is no number, rather than as an empty text. A
    // result of 0 rejects the line here, which then goes to the normaliser.
    upstream.port = proxyPortNumber(port.empty() ? std::string_view("x") : port,
                                    upstream.protocol == Protocol::Http ? 8080 : 1080);
    if (upstream.host.empty() || upstream.port == 0)
        return std::nullopt;
    return upstream;
}

} // namespace

std::vector<Upstream> upstreamsOfText(const std::string& text, const UpstreamListOptions& options) {
    std::vector<Upstream> upstreams;
    std::vector<ProxyEntry> entries;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack its line break: then all that is left is taken, which ends the
        // loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.front() == '{') {
            addJsonLine(upstreams, line, options);
            continue;
        }
        if (auto upstream = urlFormUpstream(line)) {
            // No facts: a filter on them leaves it out, as it does plain rows.
            if (options.filter.passesEverything())
                upstreams.push_back(std::move(*upstream));
            continue;
        }
        // The vector is reused from line to line, and the count below must speak of this line
        // alone.
        entries.clear();
        normaliseProxyLine(line, entries);
        // A line without a scheme stands for every protocol; the gateway takes
        // it as the default protocol only.
        for (const ProxyEntry& entry : entries)
            if (entries.size() == 1 || entry.protocol() == options.defaultProtocol)
                addUpstream(upstreams, entry, nullptr, options);
    }
    return upstreams;
}

std::vector<Upstream> readUpstreamList(const std::string& fileName,
                                       const UpstreamListOptions& options) {
    // The text is a temporary that lives until the call returns. That is enough, as the upstreams
    // own their strings.
    return upstreamsOfText(readTextFile(fileName), options);
}

} // namespace sievegate
