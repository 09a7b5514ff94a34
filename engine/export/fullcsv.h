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
void appendFullCsvHeader(std::string& out);
void appendFullCsvLine(std::string& out, const ExportRow& row);

} // namespace sievegate
