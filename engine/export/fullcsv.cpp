/*
 * Writes rows as CSV lines with a fixed set of columns. Header and line are built separately and
 * agree only by position, so a column added, dropped or moved in one has to change in the other
 * too. The first field is written bare and each later one puts its separator in front of itself,
 * which lets an empty value still hold its column. History columns come last, and the header's
 * flag has to match whether the rows carry a history.
 */
#include "engine/export/fullcsv.h"

#include "engine/list/listfiles.h"

#include <string_view>

namespace sievegate {

namespace {

constexpr char separator = ',';

// Microseconds as milliseconds with one decimal, rounded half up ("12.3",
// "0.4"); nothing for a step not reached.
void appendMilliseconds(std::string& out, std::int64_t microseconds) {
    if (microseconds < 0)
        return;
    // Tenths of a millisecond, the 50 doing the rounding: 12349 gives 123 and is written "12.3",
    // 12350 gives 124 and is written "12.4".
    const std::int64_t tenths = (microseconds + 50) / 100;
    out += std::to_string(tenths / 10);
    out += '.';
    out += static_cast<char>('0' + tenths % 10);
}

void appendField(std::string& out, std::string_view text) {
    out += separator;
    appendCsvField(out, text, separator);
}

void appendTime(std::string& out, std::int64_t microseconds) {
    out += separator;
    appendMilliseconds(out, microseconds);
}

std::string joinedHeaders(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty())
            text += ' ';
        text += name;
    }
    return text;
}

// firstSeen and nextDue are plain numbers; they convert to a filled optional and so take the same
// path as the times that may be missing.
void appendOptionalTime(std::string& out, std::optional<std::int64_t> seconds) {
    appendField(out, seconds ? utcTimeText(*seconds) : std::string());
}

void appendHistoryFields(std::string& out, const RowHistory& history) {
    appendField(out, std::to_string(history.checks));
    appendField(out, std::to_string(history.successes));
    appendField(out, history.recent.uptimeText());
    appendField(out, history.recent.outcomesText());
    appendField(out, std::to_string(history.failuresInRow));
    appendOptionalTime(out, history.firstSeen);
    appendOptionalTime(out, history.lastChecked);
    appendOptionalTime(out, history.lastWorking);
    // -1 stands for a missing latency: the separator is still written and the column stays empty.
    appendTime(out, history.smoothedLatency.value_or(-1));
    appendOptionalTime(out, history.nextDue);
    appendField(out, joinedHeaders(history.sources));
}

} // namespace

void appendFullCsvHeader(std::string& out, bool withHistory) {
    out += "entry,protocol,host,port,status,error,latency_ms,connect_ms,tunnel_ms,first_byte_ms,"
           "total_ms,exit_address,anonymity,anonymity_headers,country,country_source";
    if (withHistory)
        out += ",checks,successes,uptime,recent,failures_in_row,first_seen,last_checked,"
               "last_working,smoothed_latency_ms,next_due,sources";
    out += "\r\n";
}

void appendFullCsvLine(std::string& out, const ExportRow& row) {
    appendCsvField(out, row.entry.caption(), separator);
    const std::optional<Protocol> protocol = row.entry.protocol();
    appendField(out, protocol ? protocolName(*protocol) : std::string_view());
    const ProxyFields fields = row.entry.fields();
    appendField(out, fields.host);
    appendField(out, fields.port);
    appendField(out, statusText(row.status));
    appendField(out, row.error);

    const ProxyFacts* facts = row.facts;
    const ProbeTimings timings = facts ? facts->timings : ProbeTimings();
    appendTime(out, facts ? facts->latency() : -1);
    appendTime(out, timings.connected);
    appendTime(out, timings.tunnelReady);
    appendTime(out, timings.firstByte);
    appendTime(out, timings.done);
    if (!facts) {
        // Five separators keep the exit address, both anonymity columns and both country columns
        // in place; without them the history fields would slide to the left.
        out += ",,,,,";
    } else {
        appendField(out, facts->exitAddress);
        appendField(out, anonymityName(facts->anonymity));
        appendField(out, joinedHeaders(facts->decidingHeaders));
        appendField(out, facts->country);
        // The source is left empty when there is no country, since countryOfEntry would then
        // describe nothing.
        appendField(out, facts->country.empty() ? "" : facts->countryOfEntry ? "entry" : "exit");
    }
    if (row.history)
        appendHistoryFields(out, *row.history);
    out += "\r\n";
}

} // namespace sievegate
