#include "gui/run/runrowqueue.h"

#include <algorithm>

namespace sievegate {

RunRowQueue::RunRowQueue(std::vector<std::pair<RowId, std::optional<std::string>>> rows,
                         bool keepPages)
    : m_keepPages(keepPages) {
    m_rows.reserve(rows.size());
    for (auto& [id, caption] : rows)
        m_rows.push_back({id, caption ? std::move(*caption) : std::string(), !caption});
    // The window queues rows in list order, which is already the order of
    // their identities; any other order is sorted here.
    const auto byId = [](const Row& a, const Row& b) { return a.id < b.id; };
    if (!std::is_sorted(m_rows.begin(), m_rows.end(), byId))
        std::sort(m_rows.begin(), m_rows.end(), byId);
}

RunRowQueue::Row* RunRowQueue::find(RowId id) {
    auto found = std::lower_bound(m_rows.begin(), m_rows.end(), id,
                                  [](const Row& row, RowId wanted) { return row.id < wanted; });
    return found != m_rows.end() && found->id == id ? &*found : nullptr;
}

std::optional<std::string> RunRowQueue::takeRow(RowId id) {
    std::lock_guard lock(m_mutex);
    Row* row = find(id);
    if (m_closed || !row || row->gone) {
        ++m_batch.skipped;
        return std::nullopt;
    }
    m_batch.events.push_back({id, false, {}, {}});
    return row->caption;
}

void RunRowQueue::putResult(RowId id, const RowOutcome& outcome, std::string page) {
    if (!m_keepPages || outcome.status != RowStatus::Success)
        page = {}; // nobody will show it
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    m_batch.events.push_back({id, true, outcome, std::move(page)});
}

void RunRowQueue::forgetRows(std::span<const RowId> ids) {
    std::lock_guard lock(m_mutex);
    for (RowId id : ids)
        if (Row* row = find(id))
            row->gone = true;
}

void RunRowQueue::forgetRowsWhere(const std::function<bool(RowId)>& isGone) {
    std::lock_guard lock(m_mutex);
    for (Row& row : m_rows)
        if (!row.gone && isGone(row.id))
            row.gone = true;
}

void RunRowQueue::setCaption(RowId id, std::string caption) {
    std::lock_guard lock(m_mutex);
    if (Row* row = find(id))
        row->caption = std::move(caption);
}

void RunRowQueue::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_batch = {};
}

RunRowQueue::Batch RunRowQueue::takeBatch() {
    Batch taken;
    std::lock_guard lock(m_mutex);
    std::swap(taken, m_batch);
    return taken;
}

} // namespace sievegate
