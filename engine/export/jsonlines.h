#pragma once

#include "engine/export/exportrow.h"

#include <string>

namespace sievegate {

// One JSON object on one line (LF at its end), keys in this order:
// entry, protocol, host, port, username and password (both, and only when
// either is set), status, error, latency_ms, connect_ms, tunnel_ms,
// first_byte_ms, total_ms, exit_address, anonymity, anonymity_headers, country,
// country_source; a pool's rows add checks, successes, uptime ("9/10", null
// before the first check), recent ("+-", oldest first), failures_in_row,
// first_seen, last_checked, last_working (UTC texts or null),
// smoothed_latency_ms, next_due and sources (the lists' addresses). Every key but the credentials is on every line, and what is
// not known is null: all facts of a row without facts, a time whose step was
// not reached, an empty exit address or country, the protocol of an entry that
// names none. Times are milliseconds; the port is the text the entry holds.
// Bytes that are not UTF-8 are written as U+FFFD.
void appendJsonLine(std::string& out, const ExportRow& row);

} // namespace sievegate
