#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sievegate {

// What a judge page says about the request that fetched it: the address the
// judge saw it come from and, when the page lists them, the request's headers.
struct JudgeAnswer {
    std::string remoteAddress;
    // Name and value of each header as the judge saw it, in the page's order.
    std::vector<std::pair<std::string, std::string>> headers;
    // False for a page that gives the address alone: nothing is known of the
    // headers then, which is not the same as a request without any.
    bool headersKnown = false;

    bool operator==(const JudgeAnswer&) const = default;
};

// Reads a fetched page as a judge's answer, in the forms judges use:
// - sievegate-judge's JSON: "remote_address" and "headers" as [name, value] pairs;
// - the JSON of public echo services: "origin" (the client's address, or a
//   comma-separated list whose last entry is the client and whose earlier ones
//   came from X-Forwarded-For) and "headers" as an object;
// - the text of CGI-style judge pages: "REMOTE_ADDR = …" and "HTTP_VIA = …" lines,
//   possibly inside HTML markup;
// - a page that is nothing but an IPv4 or IPv6 address.
// nullopt for any other page.
std::optional<JudgeAnswer> readJudgeAnswer(std::string_view page);

// The address in text (IPv6 in brackets and an IPv4-mapped IPv6 address
// allowed, a ":port" after either allowed) in its canonical form; nullopt when
// the text is no numeric address.
std::optional<std::string> canonicalAddress(std::string_view text);

} // namespace sievegate
