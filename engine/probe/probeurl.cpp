/*
 * Splits a test URL into the parts a request needs and joins them again in the forms that go on
 * the wire. parseProbeUrl narrows views of the text, cutting off scheme, fragment, path and user
 * information before it looks for host and port. It fills the ProbeUrl as it goes, so after a
 * result other than None some fields may be set and others left from before.
 */
#include "engine/probe/probeurl.h"

#include <algorithm>
#include <charconv>

namespace sievegate {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        // Only text is folded, so prefix has to be given in lower case.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool needsEscape(unsigned char c) {
    return c <= 0x20 || c >= 0x7f;
}

void appendTarget(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // A '%' passes unchanged, so escapes already in the URL are not encoded twice; a blank
        // becomes %20 and the byte 0xC3 becomes %C3.
        if (needsEscape(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
}

} // namespace

std::string ProbeUrl::hostText() const {
    if (!ipv6Literal)
        return host;
    std::string text;
    text.reserve(host.size() + 2);
    text += '[';
    text += host;
    text += ']';
    return text;
}

std::string ProbeUrl::authority() const {
    std::string text = hostText();
    if (port != (https ? 443 : 80)) {
        text += ':';
        text += std::to_string(port);
    }
    return text;
}

std::string ProbeUrl::absoluteForm() const {
    std::string text = https ? "https://" : "http://";
    text += authority();
    text += target;
    return text;
}

std::string ProbeUrl::tunnelTarget() const {
    std::string text = hostText();
    text += ':';
    text += std::to_string(port);
    return text;
}

UrlProblem parseProbeUrl(std::string_view text, ProbeUrl& url) {
    std::string_view rest;
    if (startsWithNoCase(text, "http://")) {
        url.https = false;
        rest = text.substr(7);
    } else if (startsWithNoCase(text, "https://")) {
        url.https = true;
        rest = text.substr(8);
    } else {
        return UrlProblem::UnknownScheme;
    }
    // The fragment goes first, so that a '/', '?' or '@' inside it cannot be taken for a
    // delimiter.
    if (auto hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    // npos is the largest value, so min picks whichever delimiter is present and comes first:
    // "host?u=/a" ends at the '?'.
    std::size_t authorityEnd = std::min(rest.find('/'), rest.find('?'));
    std::string_view authority = rest.substr(0, std::min(authorityEnd, rest.size()));
    std::string_view pathAndQuery =
        authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    // The last '@' counts, so a password that contains one is dropped whole: "u:p@q@host" leaves
    // "host".
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);

    std::string_view portText;
    url.ipv6Literal = false;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos)
            return UrlProblem::NoHost;
        url.host.assign(authority.substr(1, close - 1));
        url.ipv6Literal = true;
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return UrlProblem::BadPort;
            portText = after.substr(1);
        }
    } else {
        // Without brackets the first colon ends the host, so a bare "::1" has an empty host and
        // gives NoHost.
        auto colon = authority.find(':');
        url.host.assign(authority.substr(0, colon));
        if (colon != std::string_view::npos)
            portText = authority.substr(colon + 1);
    }
    if (url.host.empty())
        return UrlProblem::NoHost;

    url.port = url.https ? 443 : 80;
    // A colon with nothing after it, as in "host:", keeps the scheme's default port.
    if (!portText.empty()) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // The end test refuses trailing characters such as "80x", and ec covers signs and values
        // too large for unsigned; 0 is accepted.
        if (ec != std::errc{} || end != portText.data() + portText.size() || value > 65535)
            return UrlProblem::BadPort;
        url.port = static_cast<std::uint16_t>(value);
    }

    url.target.clear();
    if (pathAndQuery.empty() || pathAndQuery.front() == '?')
        url.target += '/';
    appendTarget(url.target, pathAndQuery);
    return UrlProblem::None;
}

} // namespace sievegate
