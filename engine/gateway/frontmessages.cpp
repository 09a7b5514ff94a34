/*
 * Writes the HTTP text the gateway sends, either a client's request head rewritten for the
 * upstream or a short answer of its own, and decides whether a request can be repeated. The
 * rewritten head keeps the client's header order, leaves out what concerns only the client's
 * connection and then adds the gateway's own lines. Both kinds of message announce that the
 * connection closes.
 */
#include "engine/gateway/frontmessages.h"

#include "engine/platform/asciicase.h"
#include "engine/probe/httprequests.h"
#include "engine/probe/probeurl.h"

#include <algorithm>
#include <array>
#include <vector>

namespace sievegate {

namespace {

constexpr std::array<std::string_view, 8> hopByHop{
    "Connection",         "Keep-Alive", "Proxy-Connection", "Proxy-Authorization",
    "Proxy-Authenticate", "TE",         "Trailer",          "Upgrade"};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string_view reasonPhrase(unsigned status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Error";
    }
}

} // namespace

std::string forwardedHead(const JudgeRequest& request, const ProbeUrl& url,
                          const Upstream& upstream) {
    // Holds views into the request's header values, so the request must stay unchanged while the
    // head is built.
    std::vector<std::string_view> dropped(hopByHop.begin(), hopByHop.end());
    for (const auto& [name, value] : request.headers) {
        if (!equalsIgnoringAsciiCase(name, "Connection"))
            continue;
        std::string_view list = value;
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            // "Connection: keep-alive, X-Trace" adds both names, so a header X-Trace is dropped as
            // well. An empty item between commas adds an empty name, which matches no named
            // header.
            dropped.push_back(trimmed(list.substr(0, comma)));
            list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        }
    }
    const bool throughHttp = upstream.protocol == Protocol::Http;
    std::string head = request.method;
    head += ' ';
    head += throughHttp ? url.absoluteForm() : url.target;
    head += request.versionMinor == 0 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n";
    bool hasHost = false;
    for (const auto& header : request.headers) {
        const std::string& name = header.first;
        const std::string& value = header.second;
        const bool drop = std::any_of(dropped.begin(), dropped.end(), [&](std::string_view hop) {
            return equalsIgnoringAsciiCase(name, hop);
        });
        if (drop)
            continue;
        hasHost |= equalsIgnoringAsciiCase(name, "Host");
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    // Also covers a Host header that was dropped because Connection named it.
    if (!hasHost)
        head += "Host: " + url.authority() + "\r\n";
    // The client's own Proxy-Authorization was dropped above, so the upstream sees only these
    // credentials.
    if (throughHttp && !upstream.username.empty())
        head += "Proxy-Authorization: Basic " +
                base64Text(upstream.username + ":" + upstream.password) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

std::string gatewayAnswer(unsigned status, std::string_view text, std::string_view extraHeaders) {
    std::string body(text);
    // Added before the size is taken, so Content-Length counts it: a text of 11 bytes is announced
    // as 12.
    body += '\n';
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " ";
    answer += reasonPhrase(status);
    answer += "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: ";
    answer += std::to_string(body.size());
    answer += "\r\nConnection: close\r\n";
    // Goes in just before the blank line that ends the head, so a line here without its CR LF
    // would swallow that end and run into the body.
    answer += extraHeaders;
    answer += "\r\n";
    answer += body;
    return answer;
}

bool isRetryable(const JudgeRequest& request) {
    // A body is judged by the headers alone: Transfer-Encoding counts whatever its value, and so
    // does a Content-Length other than exactly "0". Even "00" rules out a second try, which errs
    // on the side of not repeating. Method names are compared with their case, so "get" is not
    // retried.
    for (const auto& [name, value] : request.headers)
        if (equalsIgnoringAsciiCase(name, "Transfer-Encoding") ||
            (equalsIgnoringAsciiCase(name, "Content-Length") && value != "0"))
            return false;
    return request.method == "GET" || request.method == "HEAD" || request.method == "OPTIONS";
}

} // namespace sievegate
