#include "gui/main/proxylistmodel.h"

#include <QString>

#include <algorithm>
#include <climits>

#include "engine/list/proxyentry.h"
#include "gui/main/imagelist.h"

namespace sievegate {

ProxyListModel::ProxyListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ProxyListModel::announceAppended() {
    // A Qt model counts rows in int: a list beyond that shows its first INT_MAX rows.
    const int size = static_cast<int>(std::min<std::size_t>(m_list.size(), INT_MAX));
    if (size <= m_shownRows)
        return;
    beginInsertRows({}, m_shownRows, size - 1);
    m_shownRows = size;
    endInsertRows();
}

std::size_t ProxyListModel::appendLine(const std::string& line) {
    return appendBy([&](ProxyList& list) { return list.appendLine(line); });
}

std::size_t ProxyListModel::appendLines(const std::vector<std::string>& lines) {
    std::vector<ProxyEntry> entries;
    entries.reserve(lines.size() * 4);
    for (const std::string& line : lines)
        normaliseProxyLine(line, entries);
    const std::size_t count = entries.size();
    appendBy([&](ProxyList& list) { list.appendEntries(std::move(entries)); });
    return count;
}

RowId ProxyListModel::appendEntry(ProxyEntry entry) {
    return appendBy([&](ProxyList& list) { return list.appendEntry(std::move(entry)); });
}

void ProxyListModel::removePositions(std::vector<std::size_t> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    while (!positions.empty() && positions.back() >= m_list.size())
        positions.pop_back();
    if (positions.empty())
        return;

    // Runs of neighbouring positions, each removed with its own notice so that
    // the views keep the selection and scroll position of the other rows. A
    // selection broken into very many runs is cheaper to announce as a reset.
    struct Run {
        std::size_t first, last;
    };
    std::vector<Run> runs;
    for (std::size_t p : positions) {
        if (!runs.empty() && runs.back().last + 1 == p)
            runs.back().last = p;
        else
            runs.push_back({p, p});
    }
    constexpr std::size_t maxRunNotices = 64;
    if (runs.size() > maxRunNotices) {
        beginResetModel();
        m_list.removeRows(positions);
        m_shownRows = static_cast<int>(std::min<std::size_t>(m_list.size(), INT_MAX));
        endResetModel();
        return;
    }
    std::vector<std::size_t> runPositions;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        beginRemoveRows({}, static_cast<int>(run->first), static_cast<int>(run->last));
        runPositions.clear();
        for (std::size_t p = run->first; p <= run->last; ++p)
            runPositions.push_back(p);
        m_list.removeRows(runPositions);
        m_shownRows -= static_cast<int>(run->last - run->first + 1);
        endRemoveRows();
    }
}

void ProxyListModel::clear() {
    if (m_list.empty())
        return;
    beginResetModel();
    m_list.clear();
    m_shownRows = 0;
    endResetModel();
}

void ProxyListModel::setResult(std::size_t position, RowStatus status, std::string error) {
    if (position >= m_list.size())
        return;
    m_list.setResult(position, status, std::move(error));
    const int row = static_cast<int>(position);
    // One notice per cell: a view then repaints just that cell, and nothing for
    // a row out of sight; a notice for a range repaints the whole view, which a
    // check run writing thousands of rows a second can't afford.
    emit dataChanged(index(row, ColumnStatus), index(row, ColumnStatus));
    emit dataChanged(index(row, ColumnError), index(row, ColumnError));
}

void ProxyListModel::setResults(std::vector<PositionedResult> results) {
    std::vector<std::size_t> changed;
    changed.reserve(results.size());
    for (PositionedResult& result : results) {
        if (result.position >= m_list.size())
            continue;
        m_list.setResult(result.position, result.status, std::move(result.error));
        if (result.position < static_cast<std::size_t>(m_shownRows))
            changed.push_back(result.position);
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // One notice per contiguous run: a batch of a parallel run comes at most
    // every 50 ms or so, and a view repaints each notice's cells at most once.
    for (std::size_t first = 0; first < changed.size();) {
        std::size_t last = first;
        while (last + 1 < changed.size() && changed[last + 1] == changed[last] + 1)
            ++last;
        emit dataChanged(index(static_cast<int>(changed[first]), ColumnStatus),
                         index(static_cast<int>(changed[last]), ColumnError));
        first = last + 1;
    }
}

void ProxyListModel::setEntry(std::size_t position, ProxyEntry entry) {
    if (position >= m_list.size())
        return;
    m_list.setEntry(position, std::move(entry));
    const int row = static_cast<int>(position);
    emit dataChanged(index(row, ColumnProxyServer), index(row, ColumnProxyServer));
}

int ProxyListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_shownRows;
}

int ProxyListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProxyListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shownRows)
        return {};
    const ProxyRow& row = m_list.rows()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case ColumnProxyServer:
            return QString::fromStdString(row.entry.caption());
        case ColumnStatus:
            return QString::fromUtf8(statusText(row.status));
        case ColumnError:
            return QString::fromStdString(row.error);
        }
        break;
    case Qt::DecorationRole:
        if (index.column() == ColumnStatus)
            return imagelist::icon(imagelist::statusImage(row.status));
        break;
    case Qt::ToolTipRole:
        // The whole error, which the Error column may show cut off.
        if (!row.error.empty())
            return QString::fromStdString(row.error);
        break;
    }
    return {};
}

QVariant ProxyListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColumnProxyServer:
        return QStringLiteral("Proxy Server");
    case ColumnStatus:
        return QStringLiteral("Status");
    case ColumnError:
        return QStringLiteral("Error");
    }
    return {};
}

Qt::ItemFlags ProxyListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ColumnProxyServer)
        result |= Qt::ItemIsEditable;
    return result;
}

bool ProxyListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // An entry edited in place is kept exactly as typed: it does not pass the
    // normaliser (a caption without a scheme takes the default protocol when
    // its check starts), and the row keeps its status and error.
    if (role != Qt::EditRole || !index.isValid() || index.column() != ColumnProxyServer ||
        index.row() >= m_shownRows)
        return false;
    setEntry(static_cast<std::size_t>(index.row()),
             ProxyEntry::fromCaption(value.toString().toStdString()));
    return true;
}

} // namespace sievegate
