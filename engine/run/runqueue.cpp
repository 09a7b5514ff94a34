#include "engine/run/runqueue.h"

#include <algorithm>
#include <numeric>

namespace sievegate {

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
