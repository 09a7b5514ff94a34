/*
 * Turns one JSON line of a check's output into a PoolOutcome, or nullopt when the line can't be
 * used as a result. Status and entry are tested before anything is built, and the facts are read
 * just for a row that worked. The time of the check comes from the caller.
 */
#include "engine/pool/jsonresultline.h"

#include "engine/facts/anonymitygrade.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace sievegate {

namespace {

using Json = nlohmann::json;

// A missing key and a value that isn't a string both read as empty, so callers test just for
// emptiness.
std::string textOf(const Json& line, const char* key) {
    const auto found = line.find(key);
    return found != line.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

std::optional<PoolOutcome> outcomeOfJsonLine(std::string_view line, std::int64_t checkedAt) {
    // With exceptions switched off, malformed text gives a discarded value, which is no object and
    // so ends in nullopt.
    const Json parsed = Json::parse(line, nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    const std::string status = textOf(parsed, "status");
    if (status != "Success" && status != "Failed")
        return std::nullopt;
    const std::string caption = textOf(parsed, "entry");
    if (caption.empty())
        return std::nullopt;
    ProxyEntry entry = ProxyEntry::fromCaption(caption);
    if (!entry.protocol()) {
        const Protocol named = protocolNamed(textOf(parsed, "protocol"));
        if (named == Protocol::Direct)
            return std::nullopt;
        entry = ProxyEntry(named, entry.address());
    }
    PoolOutcome outcome{std::move(entry), status == "Success", textOf(parsed, "error"),
                        std::nullopt, checkedAt};
    if (outcome.worked) {
        ProxyFacts& facts = outcome.facts.emplace();
        if (const auto latency = parsed.find("latency_ms");
            latency != parsed.end() && latency->is_number()) {
            const double milliseconds = latency->get<double>();
            // The bound keeps the rounded microseconds far inside 64 bits: 12.5 ms becomes 12500.
            // A value outside it leaves firstByte at its default.
            if (std::isfinite(milliseconds) && milliseconds >= 0 && milliseconds < 1e9)
                facts.timings.firstByte = std::llround(milliseconds * 1000.0);
        }
        facts.exitAddress = textOf(parsed, "exit_address");
        facts.anonymity = anonymityNamed(textOf(parsed, "anonymity")).value_or(Anonymity::Unknown);
        facts.country = textOf(parsed, "country");
        facts.countryOfEntry = textOf(parsed, "country_source") == "entry";
    }
    return outcome;
}

} // namespace sievegate
