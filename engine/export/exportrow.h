#pragma once

#include "engine/export/rowhistory.h"
#include "engine/facts/proxyfacts.h"
#include "engine/list/proxyentry.h"
#include "engine/list/proxylist.h"

#include <string_view>

namespace sievegate {

// One checked row as the writers and the filter see it; it refers to texts the
// caller keeps.
struct ExportRow {
    const ProxyEntry& entry;
    RowStatus status = RowStatus::NotChecked;
    std::string_view error;
    // What the probe learnt of a working proxy; null: nothing.
    const ProxyFacts* facts = nullptr;
    // What a pool remembers of the proxy; null: the row comes from no pool.
    const RowHistory* history = nullptr;
};

} // namespace sievegate
