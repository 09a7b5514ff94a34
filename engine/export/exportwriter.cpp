/*
 * Routes a header or a row to the code of the chosen format. Everything is appended to the
 * caller's string, so text already in it stays as it is.
 */
#include "engine/export/exportwriter.h"

#include "engine/export/fullcsv.h"
#include "engine/export/jsonlines.h"
#include "engine/export/proxyurl.h"
#include "engine/list/listfiles.h"

namespace sievegate {

void appendExportHeader(std::string& out, ExportFormat format, bool withHistory) {
    if (format == ExportFormat::Full)
        appendFullCsvHeader(out, withHistory);
}

void appendExportRow(std::string& out, ExportFormat format, const ExportRow& row,
                     Protocol defaultProtocol) {
    // Each ExportFormat has its own case and there is no default, so a value outside the enum
    // would append nothing.
    switch (format) {
    case ExportFormat::Csv:
        appendSavedLine(out, row.entry, row.status, row.error);
        return;
    case ExportFormat::Full:
        appendFullCsvLine(out, row);
        return;
    case ExportFormat::Jsonl:
        appendJsonLine(out, row);
        return;
    case ExportFormat::List:
        appendProxyUrlLine(out, row, defaultProtocol);
        return;
    }
}

} // namespace sievegate
