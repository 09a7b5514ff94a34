/*
 * Turns field lines into a form body, takes an address apart and decodes a reply, all without
 * input or output of its own. postFields uses the three in that order around its network work: the
 * address and body before connecting, the decoding after the reply is read. They share no state,
 * so each can be called alone.
 */
#include "engine/maker/formbody.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "engine/platform/blanktext.h"
#include "engine/platform/textconversion.h"

namespace sievegate {

namespace {

void appendPercentEncoded(std::string& out, std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The test runs on the unsigned byte because isalnum is undefined for negative char
        // values. Encoding works byte by byte, so "ü" in UTF-8 becomes "%C3%BC" and a space "%20",
        // not "+".
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
}

std::string lowerCased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The charset parameter of a Content-Type value, quotes taken off.
std::string charsetOf(std::string_view contentType) {
    // Lower-casing keeps the length, so a position found in this copy also fits contentType, from
    // which the value is cut with its case kept.
    const std::string lower = lowerCased(contentType);
    std::size_t at = 0;
    while ((at = lower.find("charset", at)) != std::string::npos) {
        // Only a parameter name counts, not "charset" inside another word.
        const bool startsParameter = at == 0 || lower[at - 1] == ';' || isBlankByte(lower[at - 1]);
        std::string_view rest = trimBlanksLeft(std::string_view(contentType).substr(at + 7));
        // Stepping past the word before any continue keeps the loop from finding the same place
        // again.
        at += 7;
        if (!startsParameter || rest.empty() || rest.front() != '=')
            continue;
        rest = trimBlanksLeft(rest.substr(1));
        if (!rest.empty() && rest.front() == '"') {
            rest.remove_prefix(1);
            // Without a closing quote find gives npos, and the whole rest is taken.
            return std::string(rest.substr(0, rest.find('"')));
        }
        return std::string(trimBlanksRight(rest.substr(0, rest.find(';'))));
    }
    return {};
}

} // namespace

std::string formBody(const std::vector<std::string>& fields) {
    std::string body;
    for (const std::string& field : fields) {
        // Even an empty field appends "=", so body is empty only before the first one.
        if (!body.empty())
            body += '&';
        const std::size_t equals = field.find('=');
        // Only the first "=" separates: "feedback=a=b" becomes "feedback=a%3Db". With no "=", npos
        // makes the whole line the name.
        appendPercentEncoded(body, std::string_view(field).substr(0, equals));
        body += '=';
        if (equals != std::string::npos)
            appendPercentEncoded(body, std::string_view(field).substr(equals + 1));
    }
    return body;
}

std::optional<MakerAddress> parseMakerAddress(std::string_view address) {
    const std::size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    MakerAddress parts;
    parts.secure = lowerCased(address.substr(0, schemeEnd)) == "https";
    std::string_view rest = address.substr(schemeEnd + 3);
    const std::size_t pathStart = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, pathStart);
    parts.target = pathStart == std::string_view::npos ? "/" : std::string(rest.substr(pathStart));
    if (parts.target.front() == '?')
        parts.target.insert(0, "/");
    parts.authority = std::string(authority);

    std::string_view host = authority;
    std::string_view port;
    // Brackets are handled first because the address inside has colons of its own: "[::1]:8080"
    // gives host "::1" and port "8080".
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(1, close - 1);
        parts.ipv6Literal = true;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            port = after.substr(1);
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty())
        return std::nullopt;
    parts.host = std::string(host);
    // A colon with nothing after it, as in "host:", also gets the scheme's default port.
    if (port.empty()) {
        parts.port = parts.secure ? 443 : 80;
    } else {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // Comparing end refuses trailing characters, as in "80a"; the range test must precede the
        // narrowing cast, which would turn 70000 into 4464.
        if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            return std::nullopt;
        parts.port = static_cast<std::uint16_t>(value);
    }
    return parts;
}

std::string decodeReplyText(std::string_view body, std::string_view contentType) {
    std::string text;
    const std::string charset = charsetOf(contentType);
    if (!charset.empty() && convertToUtf8(body, charset.c_str(), text))
        return text;
    // If this conversion fails too, the body is returned byte for byte.
    if (!convertToUtf8(body, "UTF-8", text))
        text.assign(body);
    return text;
}

} // namespace sievegate
