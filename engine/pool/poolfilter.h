#pragma once

#include "engine/export/rowfilter.h"
#include "engine/pool/proxyrecord.h"

#include <cstdint>
#include <optional>

namespace sievegate {

// Which of a pool's proxies a listing takes: the row filter over the record's
// last result and last known facts, and the pool's own conditions.
struct PoolFilter {
    RowFilter rows;
    // At least this share (0 to 1) of the recent checks worked; a proxy not
    // yet checked fails.
    std::optional<double> minUptime;
    // Worked within this many seconds.
    std::optional<std::int64_t> seenWithin;

    bool matches(const ProxyRecord& record, std::int64_t now) const;
};

// The record as the writers and the row filter see it; it refers to record.
ExportRow exportRowOf(const ProxyRecord& record);

} // namespace sievegate
