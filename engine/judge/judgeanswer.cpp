/*
 * Writes the judge's HTTP answers: a JSON page that tells the client how its request arrived, or a
 * fixed plain-text error. Both writers append to the caller's buffer without clearing it, so
 * answers can follow one another in it. Each sends a Content-Length, by which a client on a kept
 * connection finds the end of the body.
 */
#include "engine/judge/judgeanswer.h"

#include <nlohmann/json.hpp>

namespace sievegate {

namespace {

constexpr std::string_view judgeName = "sievegate-judge";

void appendNumber(std::string& out, std::size_t number) {
    out += std::to_string(number);
}

void appendConnection(std::string& out, bool keepAlive) {
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
}

struct ErrorText {
    unsigned status;
    std::string_view reason;
    std::string_view body;
};

// The 400 entry must stay first, because writeErrorAnswer falls back to it for a status that is
// not listed.
constexpr ErrorText errorTexts[] = {
    {400, "Bad Request", "Bad request: this judge could not read the request.\n"},
    {405, "Method Not Allowed", "Method not allowed: this judge answers GET and HEAD.\n"},
    {413, "Content Too Large", "Request body refused: this judge takes no request body.\n"},
    {431, "Request Header Fields Too Large",
     "Request head too large: at most 16384 bytes of request line and headers.\n"},
    {505, "HTTP Version Not Supported",
     "HTTP version not supported: this judge speaks HTTP/1.x.\n"},
};

} // namespace

std::string peerAddressText(const boost::asio::ip::address& address) {
    // A dual-stack socket reports an IPv4 client as a mapped IPv6 address, "::ffff:a.b.c.d". It is
    // turned back into the plain "a.b.c.d".
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6())
            .to_string();
    return address.to_string();
}

bool isJudgedMethod(std::string_view method) {
    // Compares case-sensitively, as HTTP methods are, so "get" is refused.
    return method == "GET" || method == "HEAD";
}

void writeJudgeAnswer(std::string& out, const JudgeRequest& request, std::string_view address,
                      std::uint16_t port, bool keepAlive) {
    // ordered_json keeps the order of insertion, so the page shows its fields in the order set
    // here.
    nlohmann::ordered_json page;
    page["judge"] = judgeName;
    page["remote_address"] = address;
    page["remote_port"] = port;
    page["method"] = request.method;
    page["target"] = request.target;
    page["version"] =
        std::to_string(request.versionMajor) + "." + std::to_string(request.versionMinor);
    nlohmann::ordered_json& headers = page["headers"] = nlohmann::ordered_json::array();
    // Each header becomes a two-element array, [name, value]. An object would lose repeated names,
    // while this list keeps them all and their order.
    for (const auto& [name, value] : request.headers)
        headers.push_back({name, value});
    // Clients may send bytes that are not valid UTF-8, on which dump would throw by default. With
    // replace they become U+FFFD. The indent of -1 puts the page on one line.
    const std::string body = page.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    out += "HTTP/1.1 200 OK\r\n"
           "Content-Type: application/json; charset=utf-8\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "Cache-Control: no-store\r\n"
           "Content-Length: ";
    appendNumber(out, body.size());
    out += "\r\n";
    appendConnection(out, keepAlive);
    out += "\r\n";
    // An answer to HEAD has no body, yet its Content-Length still gives the size of the page built
    // above.
    if (request.method != "HEAD")
        out += body;
}

void writeErrorAnswer(std::string& out, unsigned status, bool keepAlive) {
    const ErrorText* text = &errorTexts[0];
    for (const ErrorText& candidate : errorTexts) {
        if (candidate.status == status)
            text = &candidate;
    }
    out += "HTTP/1.1 ";
    // Takes the status from the entry and not from the argument, so that number, reason and body
    // agree after a fallback.
    appendNumber(out, text->status);
    out += ' ';
    out += text->reason;
    out += "\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "Cache-Control: no-store\r\n";
    // HTTP requires a 405 answer to list the allowed methods; keep this in step with
    // isJudgedMethod.
    if (text->status == 405)
        out += "Allow: GET, HEAD\r\n";
    out += "Content-Length: ";
    appendNumber(out, text->body.size());
    out += "\r\n";
    appendConnection(out, keepAlive);
    out += "\r\n";
    out += text->body;
}

} // namespace sievegate
