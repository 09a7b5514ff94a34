#pragma once

#include "engine/list/proxyentry.h"
#include "engine/list/proxylist.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace sievegate {

// A row as a run takes it: its identity and its entry.
struct RunRow {
    RowId id = 0;
    ProxyEntry entry;
};

// No host name is longer than 253 characters (RFC 1035) and no address is
// longer than a name: a longer "host" can only fail its lookup. Such a row
// fails at once, without a copy of its text going through the probe or into
// the run's queue, so that a list of one line of megabytes costs its rows and
// little more.
inline constexpr std::size_t longestHostName = 253;

// The rows of list with these identities, for a run's queue, in the order
// given; an identity no longer in the list is left out.
// storage: where the rows go, when made ready beforehand (runRowsStorage).
std::vector<RunRow> runRowsOf(const ProxyList& list, std::span<const RowId> ids,
                              std::vector<RunRow> storage = {});
// Every row of list, in list order.
std::vector<RunRow> runRowsOf(const ProxyList& list);
// Empty storage for count rows whose memory is there already; any thread.
std::vector<RunRow> runRowsStorage(std::size_t count);

// The rows of one run, in the order in which they start. The run takes them one
// by one; the owner of the list keeps the queue told of rows deleted or edited
// meanwhile, so that a row deleted before its turn is passed over and an edited
// one is checked as it reads now. Thread-safe.
class RunQueue {
public:
    explicit RunQueue(std::vector<RunRow> rows);

    std::size_t size() const { return m_rows.size(); }

    // The next row still there, in queue order; nullopt at the end of the queue.
    std::optional<RunRow> takeNext();
    // Rows passed over so far because they were gone.
    std::size_t skippedRows() const;

    void forgetRows(std::span<const RowId> ids);
    // Forgets each row not yet taken for which isGone is true.
    void forgetRowsWhere(const std::function<bool(RowId)>& isGone);
    void replaceEntry(RowId id, ProxyEntry entry);
    // Every row not yet taken is passed over from now on, without being counted.
    void close();

private:
    // Under m_mutex: the position of the row with this identity, if queued.
    std::optional<std::size_t> find(RowId id);

    mutable std::mutex m_mutex;
    std::vector<RunRow> m_rows;
    std::vector<bool> m_gone;
    // Positions in m_rows sorted by identity; empty when m_rows is sorted by
    // identity already (a list's rows in list order are).
    std::vector<std::size_t> m_byId;
    std::size_t m_next = 0;
    std::size_t m_skipped = 0;
    bool m_closed = false;
};

} // namespace sievegate
