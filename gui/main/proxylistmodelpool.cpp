// The model's columns of what the pool remembers: "Uptime" and "Last working".
#include <QDateTime>
#include <QLocale>

#include "gui/main/proxylistmodel.h"

namespace sievegate {

namespace {

// Turns a column number into an index of the per-column arrays, such as m_rowsWithFact.
std::size_t slot(int column) {
    return static_cast<std::size_t>(column);
}

} // namespace

// Takes the row's share out of the two column counts before erasing its entry, since the entry
// tells what was counted. An identity without a history changes nothing.
void ProxyListModel::forgetPoolHistory(RowId id) {
    const auto found = m_poolHistories.find(id);
    if (found == m_poolHistories.end())
        return;
    // The same test as when the history was counted in, so each count goes down only by what it
    // went up.
    if (found->second.recent.count() > 0)
        --m_rowsWithFact[slot(ColumnUptime)];
    if (found->second.lastWorking)
        --m_rowsWithFact[slot(ColumnLastWorking)];
    m_poolHistories.erase(found);
}

void ProxyListModel::setPoolHistories(const std::vector<RowId>& ids,
                                      const std::vector<std::optional<PoolRowHistory>>& histories) {
    // With lists of unequal length, the surplus of the longer one is ignored.
    const std::size_t count = std::min(ids.size(), histories.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Keeps histories and counts from being stored for a row that has left the list.
        if (!m_list.positionOf(ids[i]))
            continue;
        // The old history is counted out before the new one is counted in: a row with checks in
        // both goes -1, then +1, and stays counted once. A nullopt therefore just drops what was
        // known.
        forgetPoolHistory(ids[i]);
        if (!histories[i])
            continue;
        const PoolRowHistory& history = *histories[i];
        if (history.recent.count() > 0)
            ++m_rowsWithFact[slot(ColumnUptime)];
        if (history.lastWorking)
            ++m_rowsWithFact[slot(ColumnLastWorking)];
        m_poolHistories.insert_or_assign(ids[i], history);
    }
    // One notice spans both columns of all rows; an empty list has no last row to name.
    if (m_shownRows > 0)
        emit dataChanged(index(0, ColumnUptime), index(m_shownRows - 1, ColumnLastWorking));
    announceFactColumns();
}

// The pointer refers into the map, so it holds only until this row's history is replaced or
// forgotten.
const PoolRowHistory* ProxyListModel::poolHistoryOf(RowId id) const {
    if (m_poolHistories.empty())
        return nullptr;
    const auto found = m_poolHistories.find(id);
    return found == m_poolHistories.end() ? nullptr : &found->second;
}

// When it returns false, history keeps whatever it held before, so the result must be looked at
// first.
bool ProxyListModel::fillRowHistory(RowId id, RowHistory& history) const {
    const PoolRowHistory* known = poolHistoryOf(id);
    if (!known)
        return false;
    history.recent = known->recent;
    history.lastWorking = known->lastWorking;
    return true;
}

// Any column but "Uptime" is answered as "Last working", and any role but the tooltip gets the
// cell's text.
QVariant ProxyListModel::poolHistoryData(RowId id, int column, int role) const {
    const PoolRowHistory* history = poolHistoryOf(id);
    if (!history)
        return {};
    if (column == ColumnUptime) {
        if (history->recent.count() == 0)
            return {};
        if (role == Qt::ToolTipRole)
            return QStringLiteral("Worked in %1 of its last %2 checks (oldest first: %3)")
                .arg(history->recent.worked())
                .arg(history->recent.count())
                .arg(QString::fromStdString(history->recent.outcomesText()));
        return QString::fromStdString(history->recent.uptimeText());
    }
    if (!history->lastWorking)
        return {};
    // Seconds since the epoch, shown in the local time zone.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(*history->lastWorking);
    if (role == Qt::ToolTipRole)
        return QLocale().toString(when, QLocale::LongFormat);
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace sievegate
