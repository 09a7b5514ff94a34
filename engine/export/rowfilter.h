#pragma once

#include "engine/export/exportrow.h"
#include "engine/facts/proxyfacts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

// Which checked rows are written. A row passes when it meets every condition
// set; a condition on a fact drops every row without facts, and so every row
// that did not work.
struct RowFilter {
    // Only rows whose status is Success.
    bool workingOnly = false;
    // Only rows with this status.
    std::optional<RowStatus> status;
    // Only rows whose caption holds this text, compared without regard to ASCII
    // case. Empty: any row.
    std::string entryText;
    // At least this discreet (Elite above Anonymous above Transparent); a row
    // whose grade is unknown fails. Unknown: any row.
    Anonymity leastAnonymity = Anonymity::Unknown;
    // Upper-case ISO 3166 codes; a row passes when its country is one of them,
    // compared without regard to case. Empty: any row.
    std::vector<std::string> countries;
    // A row passes when its latency is known and at most this.
    std::optional<std::int64_t> maxLatencyMicroseconds;

    bool matches(const ExportRow& row) const;
    // No condition is set: every row passes.
    bool passesEverything() const;
};

// The lowest grade a row must have, by name: "transparent", "anonymous" or
// "elite", without regard to case; nullopt for any other text ("unknown" too).
std::optional<Anonymity> leastAnonymityNamed(std::string_view name);

// A comma-separated list of two-letter country codes ("DE,fr"; blanks around a
// code are ignored), upper-cased; nullopt when an item is anything else or the
// list is empty.
std::optional<std::vector<std::string>> countryCodesOf(std::string_view list);

// A latency limit written in milliseconds (a non-negative integer as
// parseIntegerText reads it), in microseconds; nullopt for any other text.
std::optional<std::int64_t> latencyLimitOf(std::string_view milliseconds);

} // namespace sievegate
