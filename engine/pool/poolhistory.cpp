/*
 * Looks up the pool's history for a list of entries by indexing the list on proxy identity and
 * then walking the pool once, filling in the positions that match.
 */
#include "engine/pool/poolhistory.h"

#include "engine/list/duplicaterows.h"
#include "engine/pool/poolstore.h"

#include <string>
#include <unordered_map>

namespace sievegate {

std::vector<std::optional<PoolRowHistory>>
poolHistoryOf(PoolStore& pool, const std::vector<ProxyEntry>& entries, Protocol defaultProtocol) {
    std::vector<std::optional<PoolRowHistory>> histories(entries.size());
    // The same proxy may stand in the list more than once.
    std::unordered_multimap<std::string, std::size_t> positions;
    positions.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ProxyEntry& entry = entries[i];
        // The default protocol goes into the identity, because an entry without one must compare
        // equal to the pool's record, which has one.
        positions.emplace(
            proxyIdentity(entry.protocol() ? entry : ProxyEntry(defaultProtocol, entry.address())),
            i);
    }
    pool.forEach({}, [&](const ProxyRecord& record) {
        // A repeated proxy gets its history at each of its positions.
        const auto [first, last] = positions.equal_range(proxyIdentity(record.entry));
        for (auto at = first; at != last; ++at)
            histories[at->second] =
                PoolRowHistory{record.history.recent, record.history.lastWorking};
    });
    return histories;
}

} // namespace sievegate
