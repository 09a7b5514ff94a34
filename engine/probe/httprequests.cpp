/*
 * Builds, as plain strings, the requests for reaching a probe URL in three ways: a GET in origin
 * form, a GET in absolute form for an HTTP proxy, and a CONNECT that opens a tunnel. Each builder
 * reserves room, writes its request line, appends the shared headers and ends with an empty line.
 * The two proxy forms also add Basic credentials, encoded by the Base64 function here.
 */
#include "engine/probe/httprequests.h"

#include "engine/probe/probeurl.h"

namespace sievegate {

namespace {

constexpr std::string_view acceptValue =
    "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

void appendHeader(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
}

// Host, Accept and User-Agent: the headers every request carries, in this order.
void appendCommonHeaders(std::string& out, const ProbeUrl& url, std::string_view userAgent) {
    appendHeader(out, "Host", url.authority());
    appendHeader(out, "Accept", acceptValue);
    if (!userAgent.empty())
        appendHeader(out, "User-Agent", userAgent);
}

// Joins the two parts with a colon before encoding: "user" and "pass" become "user:pass", sent as
// dXNlcjpwYXNz. With both parts empty the lone colon is sent as Og==.
void appendProxyAuthorization(std::string& out, std::string_view username,
                              std::string_view password) {
    std::string credentials;
    credentials.reserve(username.size() + password.size() + 1);
    credentials += username;
    credentials += ':';
    credentials += password;
    out += "Proxy-Authorization: Basic ";
    out += base64Text(credentials);
    out += "\r\n";
}

} // namespace

std::string base64Text(std::string_view text) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((text.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= text.size(); i += 3) {
        // The casts keep bytes from 0x80 up from being sign-extended, which would push the first
        // index past the alphabet. "Man" packs to 0x4D616E, split into 19, 22, 5 and 46: "TWFu".
        unsigned v = static_cast<unsigned char>(text[i]) << 16 |
                     static_cast<unsigned char>(text[i + 1]) << 8 |
                     static_cast<unsigned char>(text[i + 2]);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One or two bytes may remain; the missing ones count as zero bits and padding fills the
    // group. "M" gives 19 and 16, so "TQ==".
    if (std::size_t left = text.size() - i; left > 0) {
        unsigned v = static_cast<unsigned char>(text[i]) << 16;
        if (left == 2)
            v |= static_cast<unsigned char>(text[i + 1]) << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += left == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string originRequest(const ProbeUrl& url, std::string_view userAgent) {
    std::string out;
    out.reserve(160 + url.target.size() + userAgent.size());
    out += "GET ";
    out += url.target;
    out += " HTTP/1.1\r\n";
    appendCommonHeaders(out, url, userAgent);
    out += "\r\n";
    return out;
}

std::string proxyRequest(const ProbeUrl& url, std::string_view userAgent, std::string_view username,
                         std::string_view password) {
    std::string out;
    // Only an estimate, as the string grows when needed. The credentials count twice because
    // Base64 turns 3 bytes into 4 characters.
    out.reserve(240 + 2 * url.host.size() + url.target.size() + userAgent.size() +
                2 * (username.size() + password.size()));
    out += "GET ";
    out += url.absoluteForm();
    out += " HTTP/1.1\r\n";
    appendCommonHeaders(out, url, userAgent);
    appendProxyAuthorization(out, username, password);
    out += "\r\n";
    return out;
}

std::string connectRequest(const ProbeUrl& url, std::string_view userAgent,
                           std::string_view username, std::string_view password) {
    std::string out;
    out.reserve(280 + 2 * url.host.size() + userAgent.size() +
                2 * (username.size() + password.size()));
    out += "CONNECT ";
    // Only the tunnel's target is named here; the URL's path goes in the later GET from
    // originRequest, which carries no proxy credentials.
    out += url.tunnelTarget();
    out += " HTTP/1.1\r\n";
    appendHeader(out, "Pragma", "no-cache");
    appendHeader(out, "Proxy-Connection", "keep-alive");
    appendCommonHeaders(out, url, userAgent);
    appendProxyAuthorization(out, username, password);
    out += "\r\n";
    return out;
}

} // namespace sievegate
