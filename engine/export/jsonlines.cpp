/*
 * Builds one JSON object from a row and appends it as a single line. The ordered type keeps keys
 * in the order they are first assigned, so the order of the statements is the order in the output.
 * A missing fact becomes null and keeps its key, while credentials and history keys appear only
 * when the row has them. Bytes are checked for valid UTF-8 only at the end, when the whole object
 * is dumped.
 */
#include "engine/export/jsonlines.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace sievegate {

namespace {

using Json = nlohmann::ordered_json;

Json textOrNull(std::string_view text) {
    return text.empty() ? Json(nullptr) : Json(std::string(text));
}

Json millisecondsOrNull(std::int64_t microseconds) {
    // Keeps the microseconds as decimals, where the full CSV rounds to tenths: 12345 becomes
    // 12.345.
    return microseconds < 0 ? Json(nullptr) : Json(static_cast<double>(microseconds) / 1000.0);
}

} // namespace

void appendJsonLine(std::string& out, const ExportRow& row) {
    Json line;
    line["entry"] = row.entry.caption();
    const std::optional<Protocol> protocol = row.entry.protocol();
    line["protocol"] = protocol ? textOrNull(protocolName(*protocol)) : Json(nullptr);
    const ProxyFields fields = row.entry.fields();
    line["host"] = std::string(fields.host);
    line["port"] = std::string(fields.port);
    if (!fields.username.empty() || !fields.password.empty()) {
        line["username"] = std::string(fields.username);
        line["password"] = std::string(fields.password);
    }
    line["status"] = statusText(row.status);
    line["error"] = std::string(row.error);

    const ProxyFacts* facts = row.facts;
    const ProbeTimings timings = facts ? facts->timings : ProbeTimings();
    line["latency_ms"] = millisecondsOrNull(facts ? facts->latency() : -1);
    line["connect_ms"] = millisecondsOrNull(timings.connected);
    line["tunnel_ms"] = millisecondsOrNull(timings.tunnelReady);
    line["first_byte_ms"] = millisecondsOrNull(timings.firstByte);
    line["total_ms"] = millisecondsOrNull(timings.done);
    if (facts) {
        line["exit_address"] = textOrNull(facts->exitAddress);
        line["anonymity"] = std::string(anonymityName(facts->anonymity));
        // With facts this is an array, empty when no header decided; null is kept for rows without
        // facts.
        line["anonymity_headers"] = facts->decidingHeaders;
        line["country"] = textOrNull(facts->country);
        line["country_source"] = facts->country.empty()  ? Json(nullptr)
                                 : facts->countryOfEntry ? Json("entry")
                                                         : Json("exit");
    } else {
        // The same five keys in the same order as in the branch above, so that lines with and
        // without facts have the same shape.
        for (const char* key :
             {"exit_address", "anonymity", "anonymity_headers", "country", "country_source"})
            line[key] = nullptr;
    }
    if (const RowHistory* history = row.history) {
        const auto timeOrNull = [](std::optional<std::int64_t> seconds) {
            return seconds ? Json(utcTimeText(*seconds)) : Json(nullptr);
        };
        line["checks"] = history->checks;
        line["successes"] = history->successes;
        line["uptime"] = textOrNull(history->recent.uptimeText());
        // Before the first check this is an empty text, while uptime is null.
        line["recent"] = history->recent.outcomesText();
        line["failures_in_row"] = history->failuresInRow;
        line["first_seen"] = utcTimeText(history->firstSeen);
        line["last_checked"] = timeOrNull(history->lastChecked);
        line["last_working"] = timeOrNull(history->lastWorking);
        line["smoothed_latency_ms"] = millisecondsOrNull(history->smoothedLatency.value_or(-1));
        line["next_due"] = utcTimeText(history->nextDue);
        line["sources"] = history->sources;
    }
    // An indent of -1 keeps the object on one line, and line breaks inside texts are escaped, so
    // the LF below is the only one. The replace handler matters because the default one throws on
    // invalid UTF-8.
    out += line.dump(-1, ' ', false, Json::error_handler_t::replace);
    out += '\n';
}

} // namespace sievegate
