/*
 * Grades how much a proxy gives away by comparing what a judge page saw through it with what the
 * judge saw of a direct request. baselineOf must come first: it reduces the direct answer to the
 * user's canonical address and the lower-case names of its headers. gradeAnonymity then holds a
 * proxied answer against that baseline. Addresses on both sides pass through canonicalAddress, so
 * two spellings of one address compare equal as plain strings.
 */
#include "engine/facts/anonymitygrade.h"

#include "engine/platform/asciicase.h"

#include <boost/beast/core/string.hpp>

#include <algorithm>
#include <array>
#include <string_view>

namespace sievegate {

namespace {

// Headers by which a proxy gives itself away (or passes on the client's
// address), as proxies in the field and the usual judge pages know them.
constexpr std::array<std::string_view, 24> revealingHeaders = {
    "via",
    "x-forwarded-for",
    "forwarded",
    "x-real-ip",
    "client-ip",
    "x-client-ip",
    "x-cluster-client-ip",
    "proxy-connection",
    "x-proxy-id",
    "proxy-agent",
    "x-forwarded-host",
    "x-forwarded-server",
    "x-forwarded-proto",
    "x-forwarded-port",
    "forwarded-for",
    "x-originating-ip",
    "x-remote-ip",
    "x-remote-addr",
    "true-client-ip",
    "x-proxyuser-ip",
    "x-bluecoat-via",
    "x-via",
    "pc-remote-addr",
    "x-coming-from",
};

// The table is all lower case and searched for exact matches, so the name has to be lowered first:
// "Via" is found, "via-x" is not.
bool isRevealing(std::string_view name) {
    const std::string lower = asciiLowered(name);
    return std::find(revealingHeaders.begin(), revealingHeaders.end(), lower) !=
           revealingHeaders.end();
}

// Whether a header value names the address: any of its words, split at the
// separators that forwarding headers use ("1.2.3.4, 5.6.7.8",
// "for=1.2.3.4;proto=http", "for=\"[2001:db8::1]:4711\"").
bool mentionsAddress(std::string_view value, const std::string& address) {
    constexpr std::string_view separators = " \t,;=\"";
    while (!value.empty()) {
        const std::size_t start = value.find_first_not_of(separators);
        if (start == std::string_view::npos)
            break;
        value.remove_prefix(start);
        const std::size_t end = value.find_first_of(separators);
        if (auto word = canonicalAddress(value.substr(0, end)); word && *word == address)
            return true;
        value.remove_prefix(end == std::string_view::npos ? value.size() : end);
    }
    return false;
}

} // namespace

std::optional<JudgeBaseline> baselineOf(const JudgeAnswer& direct) {
    auto own = canonicalAddress(direct.remoteAddress);
    // Without the direct header names, gradeAnonymity would blame the proxy for headers that a
    // direct request carries too.
    if (!own || !direct.headersKnown)
        return std::nullopt;
    JudgeBaseline baseline{*own, {}};
    for (const auto& [name, value] : direct.headers)
        baseline.directHeaders.push_back(asciiLowered(name));
    return baseline;
}

AnonymityGrade gradeAnonymity(const JudgeAnswer& answer, const JudgeBaseline* baseline) {
    if (!baseline)
        return {};
    AnonymityGrade grade;
    // An exit address that doesn't parse gives nullopt, which equals no string. The function
    // doesn't return yet, so that the loop can still collect the headers that name the address.
    if (canonicalAddress(answer.remoteAddress) == baseline->ownAddress)
        grade.level = Anonymity::Transparent;

    std::vector<std::string> revealing;
    for (const auto& [name, value] : answer.headers) {
        // What a direct request carries too is no proxy's doing.
        const std::string lower = asciiLowered(name);
        const auto& direct = baseline->directHeaders;
        if (std::find(direct.begin(), direct.end(), lower) != direct.end())
            continue;
        if (mentionsAddress(value, baseline->ownAddress)) {
            grade.level = Anonymity::Transparent;
            grade.decidingHeaders.push_back(name);
        } else if (isRevealing(name)) {
            // Kept apart from decidingHeaders because these names count only when nothing made the
            // grade Transparent.
            revealing.push_back(name);
        }
    }
    if (grade.level == Anonymity::Transparent)
        return grade;
    if (!revealing.empty())
        return {Anonymity::Anonymous, std::move(revealing)};
    // Checked only now because an "origin" list can yield X-Forwarded-For while headersKnown is
    // false. A header that was seen counts; having seen none proves nothing here.
    if (!answer.headersKnown)
        return {};
    return {Anonymity::Elite, {}};
}

} // namespace sievegate
