/*
 * Prints what the pool holds: the proxies that pass the filters, in an export format, or a table
 * of the sources. The list goes through a block buffer to cli::writeOutput, so its size does not
 * decide the memory used; the table goes straight to standard output.
 */
#include "pool/poollist.h"

#include "cli/resultoutput.h"
#include "engine/export/exportwriter.h"
#include "engine/pool/poolfilter.h"
#include "engine/pool/poolstore.h"
#include "pool/poolinputs.h"

#include <cstdio>
#include <string>

namespace sievegate::pool {

namespace {

// Gives one decimal, so 1 of 3 is "33.3 %", and "-" for a whole of 0, where there is nothing to
// divide by.
std::string percent(std::int64_t part, std::int64_t whole) {
    if (whole == 0)
        return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f %%",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

} // namespace

void writePoolList(PoolStore& pool, const PoolOptions& options) {
    const ExportFormat format = options.check.format;
    const PoolFilter filter{options.check.filter, options.minUptime, options.seenWithin};
    // Taken once, so that every record is measured against the same moment.
    const std::int64_t now = unixNow();
    cli::writeOutput(options.check.outputFile,
                     [&](const std::function<void(std::string_view)>& write) {
                         constexpr std::size_t blockSize = 1 << 20;
                         std::string block;
                         // A block is written only after a row has carried it to 1 MiB or beyond;
                         // the 4096 spare bytes let that row fit without a reallocation, unless it
                         // is longer.
                         block.reserve(blockSize + 4096);
                         appendExportHeader(block, format, true);
                         pool.forEach({}, [&](const ProxyRecord& record) {
                             if (!filter.matches(record, now))
                                 return;
                             appendExportRow(block, format, exportRowOf(record), Protocol::Http);
                             if (block.size() >= blockSize) {
                                 write(block);
                                 block.clear();
                             }
                         });
                         // Writes the rest that never filled a block. When no record matched, this
                         // is just what the header call appended.
                         write(block);
                     });
}

void writeSourceTable(PoolStore& pool) {
    std::printf("%-8s %-8s %-8s %-8s %-8s %-12s %s\n", "fetched", "new", "in pool", "working",
                "ever", "ever share", "source");
    for (const PoolSourceReport& report : pool.sourceReports()) {
        std::printf(
            "%-8lld %-8lld %-8lld %-8lld %-8lld %-12s %s%s%s\n",
            static_cast<long long>(report.source.rowsFetched),
            static_cast<long long>(report.source.newRows), static_cast<long long>(report.proxies),
            static_cast<long long>(report.workingNow), static_cast<long long>(report.everWorked),
            percent(report.everWorked, report.proxies).c_str(), report.source.address.c_str(),
            report.source.lastError.empty() ? "" : "  (last fetch: ",
            report.source.lastError.empty() ? "" : (report.source.lastError + ")").c_str());
    }
}

} // namespace sievegate::pool
