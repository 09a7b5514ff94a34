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

} // namespace

void appendFullCsvHeader(std::string& out) {
    out += "entry,protocol,host,port,status,error,latency_ms,connect_ms,tunnel_ms,first_byte_ms,"
           "total_ms,exit_address,anonymity,anonymity_headers,country,country_source\r\n";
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
        out += ",,,,,\r\n";
        return;
    }
    appendField(out, facts->exitAddress);
    appendField(out, anonymityName(facts->anonymity));
    appendField(out, joinedHeaders(facts->decidingHeaders));
    appendField(out, facts->country);
    appendField(out, facts->country.empty() ? "" : facts->countryOfEntry ? "entry" : "exit");
    out += "\r\n";
}

} // namespace sievegate
