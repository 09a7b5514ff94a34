/*
 * Tests a record against the pool's own conditions first and then hands it to the row filter as an
 * ExportRow, whose pointers are valid just as long as the record.
 */
#include "engine/pool/poolfilter.h"

namespace sievegate {

ExportRow exportRowOf(const ProxyRecord& record) {
    return {record.entry, record.status, record.lastError, record.facts ? &*record.facts : nullptr,
            &record.history};
}

bool PoolFilter::matches(const ProxyRecord& record, std::int64_t now) const {
    const RowHistory& history = record.history;
    if (minUptime && (history.recent.count() == 0 || history.recent.uptime() < *minUptime))
        return false;
    // With seenWithin 3600 and now 10000, a proxy last working at 6400 passes and one at 6399
    // fails.
    if (seenWithin && (!history.lastWorking || now - *history.lastWorking > *seenWithin))
        return false;
    return rows.matches(exportRowOf(record));
}

} // namespace sievegate
