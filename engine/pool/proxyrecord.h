#pragma once

#include "engine/export/rowhistory.h"
#include "engine/facts/proxyfacts.h"
#include "engine/list/proxyentry.h"
#include "engine/list/proxylist.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sievegate {

// A proxy as a pool holds it: the entry as it came (with its protocol), its
// last check's outcome and what the pool remembers.
struct ProxyRecord {
    ProxyEntry entry;
    // NotChecked until the first check, then the last check's.
    RowStatus status = RowStatus::NotChecked;
    std::string lastError;
    // The last latency and the last known exit address, anonymity and country
    // (kept through checks that failed); nullopt before any check worked.
    std::optional<ProxyFacts> facts;
    RowHistory history;
};

// One check's outcome, for recording.
struct PoolOutcome {
    // The proxy as checked: its protocol is always named (the default protocol
    // of the check for an entry that named none).
    ProxyEntry entry;
    bool worked = false;
    std::string error;
    std::optional<ProxyFacts> facts;
    std::int64_t checkedAt = 0;
};

} // namespace sievegate
