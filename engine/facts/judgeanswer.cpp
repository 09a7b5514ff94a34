/*
 * Turns a fetched page into a JudgeAnswer, or nullopt when it fits no known form. readJudgeAnswer
 * chooses the reader by the look of the trimmed text: a leading '{' leads to fromJson, a single
 * word that parses is a bare address, and a page containing REMOTE_ADDR goes to fromVariableLines.
 * These readers keep the address as the page spells it; canonicalAddress is the separate step that
 * makes addresses comparable.
 */
#include "engine/facts/judgeanswer.h"

#include "engine/platform/blanktext.h"

#include <boost/asio/ip/address.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace sievegate {

namespace {

using nlohmann::json;

// The JSON forms are recognised by their keys; a page that is not JSON at all
// is no error.
std::optional<JudgeAnswer> fromJson(std::string_view page) {
    // With exceptions turned off, malformed text gives a discarded value, which is no object and
    // so leaves by the return below.
    const json document = json::parse(page.begin(), page.end(), nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    JudgeAnswer answer;
    // A string under this key settles the form: if no "headers" array goes with it, the page is
    // refused and "origin" is not tried.
    if (auto remote = document.find("remote_address");
        remote != document.end() && remote->is_string()) {
        auto headers = document.find("headers");
        if (headers == document.end() || !headers->is_array())
            return std::nullopt;
        answer.remoteAddress = remote->get<std::string>();
        // Entries that are not two strings are skipped, while repeated names stay separate and in
        // order.
        for (const json& pair : *headers)
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
                answer.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        answer.headersKnown = true;
        return answer;
    }
    auto origin = document.find("origin");
    if (origin == document.end() || !origin->is_string())
        return std::nullopt;
    // "a, b, c": the echo service's own front end joined what the request's
    // X-Forwarded-For said with the address it saw, which comes last.
    const std::string list = origin->get<std::string>();
    std::string_view rest = list;
    if (auto comma = rest.rfind(','); comma != std::string_view::npos) {
        answer.remoteAddress = std::string(trimBlanks(rest.substr(comma + 1)));
        answer.headers.emplace_back("X-Forwarded-For",
                                    std::string(trimBlanks(rest.substr(0, comma))));
    } else {
        answer.remoteAddress = std::string(trimBlanks(rest));
    }
    // Headers are optional in this form: without the object the address still counts, but
    // headersKnown stays false.
    if (auto headers = document.find("headers");
        headers != document.end() && headers->is_object()) {
        for (const auto& [name, value] : headers->items())
            if (value.is_string())
                answer.headers.emplace_back(name, value.get<std::string>());
        answer.headersKnown = true;
    }
    return answer;
}

// "HTTP_X_FORWARDED_FOR" -> "X-Forwarded-For".
std::string headerNameOfVariable(std::string_view variable) {
    std::string name;
    bool wordStart = true;
    for (char c : variable) {
        if (c == '_') {
            name += '-';
            wordStart = true;
            continue;
        }
        // std::toupper and std::tolower are undefined for negative values, which a plain char may
        // hold.
        const auto byte = static_cast<unsigned char>(c);
        name += static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
        wordStart = false;
    }
    return name;
}

bool isVariableName(std::string_view text) {
    // Lower-case letters and inner blanks are refused, so a line of script such as "var x = 1" is
    // not taken for a variable.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Drops markup around and inside a line, as judge pages that wrap their lines in
// <pre> or a table have it; what is left is the line's text.
std::string withoutMarkup(std::string_view line) {
    std::string text;
    // Starts afresh with each line, so an unclosed '<' drops no more than the rest of its own
    // line.
    bool inTag = false;
    for (char c : line) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            text += c;
    }
    return text;
}

std::optional<JudgeAnswer> fromVariableLines(std::string_view page) {
    JudgeAnswer answer;
    bool remoteSeen = false;
    while (!page.empty()) {
        const std::size_t end = page.find('\n');
        const std::string line = withoutMarkup(page.substr(0, end));
        page = end == std::string_view::npos ? std::string_view() : page.substr(end + 1);
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        // Both views point into line, which ends with this iteration; whatever is kept must be
        // copied into a string.
        const std::string_view variable = trimBlanks(std::string_view(line).substr(0, equals));
        const std::string_view value = trimBlanks(std::string_view(line).substr(equals + 1));
        if (!isVariableName(variable))
            continue;
        if (variable == "REMOTE_ADDR") {
            answer.remoteAddress = std::string(value);
            remoteSeen = true;
        } else if (variable.starts_with("HTTP_") && variable.size() > 5 && !value.empty()) {
            // Pages made from a fixed template print absent headers with
            // nothing after "="; a header sent empty tells nothing either.
            answer.headers.emplace_back(headerNameOfVariable(variable.substr(5)),
                                        std::string(value));
        }
    }
    // The caller's search finds REMOTE_ADDR anywhere in the text; this demands a real line
    // assigning it, however many HTTP_ lines were read.
    if (!remoteSeen)
        return std::nullopt;
    answer.headersKnown = true;
    return answer;
}

} // namespace

std::optional<std::string> canonicalAddress(std::string_view text) {
    text = trimBlanks(text);
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // "[2001:db8::1]:4711" becomes "2001:db8::1"; the port falls away with the bracket.
        text = text.substr(1, close - 1);
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        text = text.substr(0, text.find(':')); // IPv4 with a port
    }
    boost::system::error_code ec;
    // This only parses and never resolves, so a host name ends in ec and then nullopt.
    auto address = boost::asio::ip::make_address(std::string(text), ec);
    if (ec)
        return std::nullopt;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6())
            .to_string();
    return address.to_string();
}

std::optional<JudgeAnswer> readJudgeAnswer(std::string_view page) {
    const std::string_view text = trimBlanks(page);
    if (text.starts_with('{'))
        return fromJson(text);
    // Empty text gets in here too, but fails to parse and ends as nullopt further down.
    if (text.find_first_of(" \t\r\n") == std::string_view::npos) {
        boost::system::error_code ec;
        boost::asio::ip::make_address(std::string(text), ec);
        if (!ec)
            return JudgeAnswer{std::string(text), {}, false};
    }
    // Most pages are no judge's: spare them the line-by-line reading.
    if (text.find("REMOTE_ADDR") == std::string_view::npos)
        return std::nullopt;
    return fromVariableLines(text);
}

} // namespace sievegate
