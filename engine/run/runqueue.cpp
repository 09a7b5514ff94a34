#include "engine/run/runqueue.h"

#include "engine/platform/hugepages.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace sievegate {

namespace {

// Room for count rows, advised before any is written: at a million rows most
// of the cost of the copy is the first touch of each page.
std::vector<RunRow> roomForRows(std::size_t count) {
    std::vector<RunRow> rows;
    rows.reserve(count);
    adviseHugePages(rows.data(), rows.capacity() * sizeof(RunRow));
    return rows;
}

// The entry as the run takes it: whole, unless its host is too long to be a
// name, when only as much of the host goes as still fails the same way. An
// entry without a protocol of its own is taken whole: the protocol in force
// when its check starts decides whether its host matters.
ProxyEntry runEntryOf(const ProxyEntry& entry) {
    // The address is never shorter than its host: most entries need no
    // further look.
    if (entry.address().size() <= longestHostName)
        return entry;
    const std::optional<Protocol> protocol = entry.protocol();
    const std::string_view host = entry.fields().host;
    if (host.size() <= longestHostName || !protocol || *protocol == Protocol::Direct)
        return entry;
    return ProxyEntry(*protocol, host.substr(0, longestHostName + 1));
}

} // namespace

std::vector<RunRow> runRowsStorage(std::size_t count) {
    std::vector<RunRow> storage = roomForRows(count);
    populatePages(storage.data(), storage.capacity() * sizeof(RunRow));
    return storage;
}

std::vector<RunRow> runRowsOf(const ProxyList& list, std::span<const RowId> ids,
                              std::vector<RunRow> storage) {
    // The rows are sorted by identity: ids in the same order are found in one
    // walk down the list; an id out of order starts a search.
    const std::vector<ProxyRow>& rows = list.rows();
    std::vector<RunRow> taken =
        storage.capacity() >= ids.size() ? std::move(storage) : roomForRows(ids.size());
    taken.clear();
    auto next = rows.begin();
    for (RowId id : ids) {
        if (next != rows.begin() && std::prev(next)->id >= id)
            next = rows.begin();
        if (next == rows.end() || next->id != id)
            next = std::lower_bound(next, rows.end(), id, [](const ProxyRow& row, RowId wanted) {
                return row.id < wanted;
            });
        if (next != rows.end() && next->id == id) {
            taken.push_back({id, runEntryOf(next->entry)});
            ++next;
        }
    }
    return taken;
}

std::vector<RunRow> runRowsOf(const ProxyList& list) {
    std::vector<RunRow> taken = roomForRows(list.size());
    for (const ProxyRow& row : list.rows())
        taken.push_back({row.id, runEntryOf(row.entry)});
    return taken;
}

RunQueue::RunQueue(std::vector<RunRow> rows) : m_rows(std::move(rows)), m_gone(m_rows.size()) {
    const auto byId = [](const RunRow& a, const RunRow& b) { return a.id < b.id; };
    if (!std::is_sorted(m_rows.begin(), m_rows.end(), byId)) {
        m_byId.resize(m_rows.size());
        std::iota(m_byId.begin(), m_byId.end(), std::size_t{0});
        std::sort(m_byId.begin(), m_byId.end(),
                  [this](std::size_t a, std::size_t b) { return m_rows[a].id < m_rows[b].id; });
    }
}

std::optional<std::size_t> RunQueue::find(RowId id) {
    if (m_byId.empty()) {
        auto found =
            std::lower_bound(m_rows.begin(), m_rows.end(), id,
                             [](const RunRow& row, RowId wanted) { return row.id < wanted; });
        if (found == m_rows.end() || found->id != id)
            return std::nullopt;
        return static_cast<std::size_t>(found - m_rows.begin());
    }
    auto found = std::lower_bound(
        m_byId.begin(), m_byId.end(), id,
        [this](std::size_t position, RowId wanted) { return m_rows[position].id < wanted; });
    if (found == m_byId.end() || m_rows[*found].id != id)
        return std::nullopt;
    return *found;
}

std::optional<RunRow> RunQueue::takeNext() {
    std::lock_guard lock(m_mutex);
    while (!m_closed && m_next < m_rows.size()) {
        const std::size_t position = m_next++;
        if (m_gone[position]) {
            ++m_skipped;
            continue;
        }
        // A row is taken once: it leaves the queue with its entry.
        return std::move(m_rows[position]);
    }
    return std::nullopt;
}

std::size_t RunQueue::skippedRows() const {
    std::lock_guard lock(m_mutex);
    return m_skipped;
}

void RunQueue::forgetRows(std::span<const RowId> ids) {
    std::lock_guard lock(m_mutex);
    for (RowId id : ids)
        if (std::optional<std::size_t> position = find(id))
            m_gone[*position] = true;
}

void RunQueue::forgetRowsWhere(const std::function<bool(RowId)>& isGone) {
    std::lock_guard lock(m_mutex);
    for (std::size_t position = m_next; position < m_rows.size(); ++position)
        if (!m_gone[position] && isGone(m_rows[position].id))
            m_gone[position] = true;
}

void RunQueue::replaceEntry(RowId id, ProxyEntry entry) {
    std::lock_guard lock(m_mutex);
    if (std::optional<std::size_t> position = find(id); position && *position >= m_next)
        m_rows[*position].entry = std::move(entry);
}

void RunQueue::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

} // namespace sievegate
