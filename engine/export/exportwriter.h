#pragma once

#include "engine/export/exportformat.h"
#include "engine/export/exportrow.h"
#include "engine/list/protocol.h"

#include <string>

namespace sievegate {

// What goes before the first row: the column names for Full, nothing for the
// other formats. Appended to out. withHistory: the rows come from a pool and
// carry its history fields.
void appendExportHeader(std::string& out, ExportFormat format, bool withHistory = false);

// One row in the format, appended to out (nothing for a row the format leaves
// out: List writes working proxies only). defaultProtocol stands for the
// protocol of an entry that names none, as it did in the check.
void appendExportRow(std::string& out, ExportFormat format, const ExportRow& row,
                     Protocol defaultProtocol);

} // namespace sievegate
