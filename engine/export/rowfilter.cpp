/*
 * Decides which rows are exported and reads filter conditions from text. matches tests the
 * conditions in turn and stops at the first that fails; a condition left at its default is
 * skipped. The free functions at the end turn text into values for the filter's fields and give
 * nullopt for text they do not accept, so a caller can tell bad input from a condition not set. A
 * condition added to matches has to be added to passesEverything as well.
 */
#include "engine/export/rowfilter.h"

#include "engine/platform/asciicase.h"
#include "engine/platform/blanktext.h"
#include "engine/platform/integertext.h"

#include <algorithm>

namespace sievegate {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The four-iterator form of equal compares lengths too, so "D" does not match "DE".
bool countryIn(std::string_view country, const std::vector<std::string>& codes) {
    return std::any_of(codes.begin(), codes.end(), [&](const std::string& code) {
        return std::equal(country.begin(), country.end(), code.begin(), code.end(),
                          [](char a, char b) { return asciiUpper(a) == asciiUpper(b); });
    });
}

// haystack holds needle, ASCII letters compared without regard to case.
bool holdsIgnoringCase(std::string_view haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [](char a, char b) { return asciiLower(a) == asciiLower(b); }) !=
           haystack.end();
}

} // namespace

bool RowFilter::matches(const ExportRow& row) const {
    if (workingOnly && row.status != RowStatus::Success)
        return false;
    if (status && row.status != *status)
        return false;
    if (!entryText.empty() && !holdsIgnoringCase(row.entry.address(), entryText)) {
        // Most entries are found in their address alone, which costs no copy;
        // the scheme is looked at only when that fails.
        thread_local std::string caption;
        // The buffer outlives the call and still holds the caption of an earlier row; reusing it
        // spares an allocation for most rows.
        caption.clear();
        row.entry.appendCaption(caption);
        if (!holdsIgnoringCase(caption, entryText))
            return false;
    }
    const ProxyFacts* facts = row.facts;
    // Unknown sorts below every grade a filter can ask for.
    if (leastAnonymity != Anonymity::Unknown && (!facts || facts->anonymity < leastAnonymity))
        return false;
    if (!countries.empty() &&
        (!facts || facts->country.empty() || !countryIn(facts->country, countries)))
        return false;
    // A negative latency means not known and has to be refused by itself, as it would otherwise
    // pass as below the limit.
    if (maxLatencyMicroseconds &&
        (!facts || facts->latency() < 0 || facts->latency() > *maxLatencyMicroseconds))
        return false;
    return true;
}

bool RowFilter::passesEverything() const {
    return !workingOnly && !status && entryText.empty() && leastAnonymity == Anonymity::Unknown &&
           countries.empty() && !maxLatencyMicroseconds;
}

std::optional<Anonymity> leastAnonymityNamed(std::string_view name) {
    const std::optional<Anonymity> level = anonymityNamed(name);
    // Unknown is the filter's value for "no condition", so letting it through would switch the
    // condition off instead of reporting the name.
    if (!level || *level == Anonymity::Unknown)
        return std::nullopt;
    return level;
}

std::optional<std::vector<std::string>> countryCodesOf(std::string_view list) {
    std::vector<std::string> codes;
    while (true) {
        // Without a comma, substr takes the whole rest. "DE,fr" gives "DE" and "FR"; "DE," leaves
        // an empty last item, and the whole list is refused.
        const std::size_t comma = list.find(',');
        const std::string_view item = trimBlanks(list.substr(0, comma));
        if (item.size() != 2 || !isAsciiLetter(item[0]) || !isAsciiLetter(item[1]))
            return std::nullopt;
        codes.push_back({asciiUpper(item[0]), asciiUpper(item[1])});
        if (comma == std::string_view::npos)
            return codes;
        list.remove_prefix(comma + 1);
    }
}

std::optional<std::int64_t> latencyLimitOf(std::string_view milliseconds) {
    const std::optional<std::int32_t> value = parseIntegerText(milliseconds);
    if (!value || *value < 0)
        return std::nullopt;
    // Widened before the multiplication, since a limit above 2147483 milliseconds would overflow
    // 32 bits.
    return std::int64_t{*value} * 1000;
}

} // namespace sievegate
