#pragma once

#include "engine/export/recentchecks.h"
#include "engine/list/protocol.h"
#include "engine/list/proxyentry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sievegate {

class PoolStore;

// What a list shows of a proxy the pool knows.
struct PoolRowHistory {
    RecentChecks recent;
    std::optional<std::int64_t> lastWorking; // seconds since the Unix epoch
};

// The pool's history of each entry, in the entries' order; nullopt for a proxy
// the pool doesn't hold. An entry that names no protocol is taken with
// defaultProtocol, as its check would. One pass over the pool, keeping only the
// entries' proxies, so a small list of a big pool costs little memory.
std::vector<std::optional<PoolRowHistory>>
poolHistoryOf(PoolStore& pool, const std::vector<ProxyEntry>& entries, Protocol defaultProtocol);

} // namespace sievegate
