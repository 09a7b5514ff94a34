#pragma once

#include "engine/export/exportrow.h"

#include <string>

namespace sievegate {

// The full CSV: the saved list's quoting and line ends, a header line, and a
// column per fact of the row:
// entry,protocol,host,port,status,error,latency_ms,connect_ms,tunnel_ms,
// first_byte_ms,total_ms,exit_address,anonymity,anonymity_headers,country,
// country_source
// Times are milliseconds with one decimal; every fact column is empty for a
// row without facts, and a time also when its step was not reached.
// A pool's rows (withHistory) add what the pool remembers:
// checks,successes,uptime,recent,failures_in_row,first_seen,last_checked,
// last_working,smoothed_latency_ms,next_due,sources
// (uptime "9/10" over the recent checks, recent "+-" oldest first, times in
// UTC as 2026-12-18T10:32:12Z, the sources' addresses separated by blanks).
void appendFullCsvHeader(std::string& out, bool withHistory = false);
void appendFullCsvLine(std::string& out, const ExportRow& row);

} // namespace sievegate
