/*
 * Shares a parallel run's captions and pending results between probe threads and the main thread
 * under one mutex. addRow fills the rows without locking; from then on takeRow and putResult
 * append events to a batch, takeBatch carries it off whole, and the main thread marks rows gone or
 * replaces captions. Closing drops the pending batch and turns later takes into skips.
 */
#include "gui/run/runrowqueue.h"

#include <algorithm>

namespace sievegate {

RunRowQueue::RunRowQueue(bool keepPages, std::size_t expectedRows) : m_keepPages(keepPages) {
    m_rows.reserve(expectedRows);
}

void RunRowQueue::addRow(RowId id, const std::string* caption) {
    if (!m_rows.empty() && id <= m_rows.back().id)
        m_sorted = false;
    // The offset is the buffer's length before the append: captions "abc" and "de" get offsets 0
    // and 3.
    Row row{id, m_captions.size(), 0, caption == nullptr};
    if (caption) {
        m_captions += *caption;
        row.length = caption->size();
    }
    m_rows.push_back(row);
}

RunRowQueue::Row* RunRowQueue::find(RowId id) {
    if (!m_sorted) {
        // The window queues rows in list order, which is the order of their
        // identities; any other order is sorted once, here.
        std::sort(m_rows.begin(), m_rows.end(),
                  [](const Row& a, const Row& b) { return a.id < b.id; });
        m_sorted = true;
    }
    // This finds the first id not below the wanted one, so among 2, 5 and 9 a search for 6 lands
    // on 9, which the comparison then turns into nullptr.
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
    // The text is copied out under the lock, because setCaption may move the buffer when it
    // appends.
    return m_captions.substr(row->offset, row->length);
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
    if (Row* row = find(id)) {
        // The old text stays unused in the buffer; edits in place are rare.
        row->offset = m_captions.size();
        row->length = caption.size();
        m_captions += caption;
    }
}

void RunRowQueue::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_batch = {};
}

RunRowQueue::Batch RunRowQueue::takeBatch() {
    Batch taken;
    std::lock_guard lock(m_mutex);
    // Swapping keeps the lock short however large the batch has grown.
    std::swap(taken, m_batch);
    return taken;
}

} // namespace sievegate
