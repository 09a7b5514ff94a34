/*
 * Shows the proxy list to Qt views as a flat table and keeps what checks learn of each row, the
 * facts, beside the list under the row's id. Changes enter through the append, remove, set and
 * clear methods, which alter the list and send the matching Qt notice; views then read the cells
 * back through data(). m_shownRows is the row count the views have been told, so it changes only
 * together with an insert, remove or reset notice. A count per fact column follows the stored
 * facts, and announceFactColumns() compares it with what was last announced, after the rows
 * themselves are up to date.
 */
#include "gui/main/proxylistmodel.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <climits>

#include "engine/list/proxyentry.h"
#include "gui/main/imagelist.h"

namespace sievegate {

namespace {

// A time in microseconds as milliseconds: whole ones from 10 ms on, tenths below.
QString millisecondsText(std::int64_t microseconds) {
    // The number of decimals is chosen before rounding: 1500 gives "1.5 ms" and 12345 gives "12
    // ms", while 9960 is still below 10 and gives "10.0 ms".
    const double ms = static_cast<double>(microseconds) / 1000.0;
    return QString::number(ms, 'f', ms < 10 ? 1 : 0) + QStringLiteral(" ms");
}

QString anonymityCaption(Anonymity anonymity) {
    switch (anonymity) {
    case Anonymity::Transparent:
        return QStringLiteral("Transparent");
    case Anonymity::Anonymous:
        return QStringLiteral("Anonymous");
    case Anonymity::Elite:
        return QStringLiteral("Elite");
    case Anonymity::Unknown:
        break;
    }
    // Reached by Unknown and by a value outside the enumerators, so the caption is never empty.
    return QStringLiteral("Unknown");
}

QString factText(const ProxyFacts& facts, int column) {
    switch (column) {
    case ProxyListModel::ColumnLatency:
        // A negative latency means there is none; the cell stays empty rather than showing a
        // number.
        return facts.latency() < 0 ? QString() : millisecondsText(facts.latency());
    case ProxyListModel::ColumnExitAddress:
        return QString::fromStdString(facts.exitAddress);
    case ProxyListModel::ColumnAnonymity:
        return anonymityCaption(facts.anonymity);
    case ProxyListModel::ColumnCountry:
        return QString::fromStdString(facts.country);
    }
    return {};
}

// The tooltip of a fact: what the cell can't show.
QString factTip(const ProxyFacts& facts, int column) {
    switch (column) {
    case ProxyListModel::ColumnLatency: {
        // Every step the probe reached, from its start.
        const struct {
            const char* name;
            std::int64_t at;
        } steps[] = {{"connected", facts.timings.connected},
                     {"tunnel ready", facts.timings.tunnelReady},
                     {"first byte", facts.timings.firstByte},
                     {"done", facts.timings.done}};
        // A negative time marks a step that was not reached, and it is left out. Times of 1500,
        // -1, 20000 and 25000 give "connected 1.5 ms, first byte 20 ms, done 25 ms"; with no step
        // reached the tip is empty and data() shows none.
        QStringList parts;
        for (const auto& step : steps)
            if (step.at >= 0)
                parts.push_back(QLatin1String(step.name) + QLatin1Char(' ') +
                                millisecondsText(step.at));
        return parts.join(QStringLiteral(", "));
    }
    case ProxyListModel::ColumnAnonymity: {
        QString tip = anonymityCaption(facts.anonymity);
        if (!facts.decidingHeaders.empty()) {
            QStringList names;
            for (const std::string& name : facts.decidingHeaders)
                names.push_back(QString::fromStdString(name));
            tip += QStringLiteral(": decided by ") + names.join(QStringLiteral(", "));
        }
        return tip;
    }
    case ProxyListModel::ColumnCountry:
        if (facts.countryOfEntry && !facts.country.empty())
            return QString::fromStdString(facts.country) +
                   QStringLiteral(" (of the proxy's own address; the exit address is unknown)");
        // A country found from the exit address needs no remark: the tip is then the cell's own
        // text.
        break;
    }
    return factText(facts, column);
}

// The columns a view shows only once some row has their fact, and whether a
// working row's facts hold it.
const struct FactColumn {
    int column;
    // Must give the same answer for the same facts each time: countFacts() asks it once when facts
    // are stored and again when they are dropped, and the two have to cancel out.
    bool (*has)(const ProxyFacts& facts);
} factColumns[] = {
    {ProxyListModel::ColumnLatency, [](const ProxyFacts& f) { return f.latency() >= 0; }},
    {ProxyListModel::ColumnExitAddress, [](const ProxyFacts& f) { return !f.exitAddress.empty(); }},
    {ProxyListModel::ColumnAnonymity,
     [](const ProxyFacts& f) { return f.anonymity != Anonymity::Unknown; }},
    {ProxyListModel::ColumnCountry, [](const ProxyFacts& f) { return !f.country.empty(); }},
};

} // namespace

bool ProxyListModel::isFactColumn(int column) {
    // These two are not in factColumns because their cells are filled from the pool's history of a
    // row, not from its ProxyFacts.
    if (column == ColumnUptime || column == ColumnLastWorking)
        return true;
    return std::any_of(std::begin(factColumns), std::end(factColumns),
                       [column](const FactColumn& fact) { return fact.column == column; });
}

bool ProxyListModel::columnHasFacts(int column) const {
    return column >= 0 && column < ColumnCount &&
           m_rowsWithFact[static_cast<std::size_t>(column)] > 0;
}

// Takes +1 when facts are stored and -1 when they go. The cast turns -1 into the largest size_t,
// and unsigned addition wraps, so 3 becomes 2. Facts must be taken off only if they were counted
// before: a count of 0 would wrap to a huge number and the column would seem to have facts.
void ProxyListModel::countFacts(const ProxyFacts& facts, int by) {
    for (const FactColumn& fact : factColumns)
        if (fact.has(facts))
            m_rowsWithFact[static_cast<std::size_t>(fact.column)] += static_cast<std::size_t>(by);
}

// Sends one signal at most, however many columns changed, and only when a column gained its first
// fact or lost its last since the previous call. A count that went from 1 to 0 and back to 1 in
// between sends nothing. The new state is stored before the signal goes out.
void ProxyListModel::announceFactColumns() {
    bool changed = false;
    for (std::size_t column = 0; column < m_rowsWithFact.size(); ++column) {
        const bool has = m_rowsWithFact[column] > 0;
        changed = changed || has != m_announcedFacts[column];
        m_announcedFacts[column] = has;
    }
    if (changed)
        emit factColumnsChanged();
}

ProxyListModel::ProxyListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Replaces the facts of a row, or removes them when given nullopt, and keeps the column counts in
// step. It announces nothing itself, so that a batch can call it for many rows and announce once
// at the end.
void ProxyListModel::keepFacts(RowId id, std::optional<ProxyFacts> facts) {
    if (m_facts.empty() && !facts)
        return;
    const auto found = m_facts.find(id);
    if (found != m_facts.end()) {
        // The old facts are counted off while they still exist; after the erase or the overwrite
        // below, nothing would tell which columns they had filled.
        countFacts(found->second, -1);
        if (!facts)
            m_facts.erase(found);
    }
    if (!facts)
        return;
    countFacts(*facts, +1);
    m_facts.insert_or_assign(id, std::move(*facts));
}

// Has to run while the rows are still in the list, since their ids are looked up by position.
void ProxyListModel::forgetFactsOfRows(std::span<const std::size_t> positions) {
    if (m_facts.empty() && m_poolHistories.empty())
        return;
    for (std::size_t position : positions)
        if (position < m_list.size()) {
            keepFacts(m_list.at(position).id, std::nullopt);
            forgetPoolHistory(m_list.at(position).id);
        }
}

// The pointer leads into m_facts: use it at once and don't hold it across a change of results, as
// keepFacts() may overwrite or erase what it points to.
const ProxyFacts* ProxyListModel::factsOf(RowId id) const {
    if (m_facts.empty())
        return nullptr;
    const auto found = m_facts.find(id);
    return found == m_facts.end() ? nullptr : &found->second;
}

const ProxyFacts* ProxyListModel::factsAt(std::size_t position) const {
    return position < m_list.size() ? factsOf(m_list.at(position).id) : nullptr;
}

void ProxyListModel::setNextSource(std::string name) {
    m_nextSource = std::move(name);
}

// Called for rows that are already in the list but not yet known to the views. With 100 rows shown
// and 150 in the list, it announces rows 100 to 149 and raises m_shownRows between the begin and
// end calls, where Qt expects the count to change.
void ProxyListModel::announceAppended() {
    // A Qt model counts rows in int: a list beyond that shows its first INT_MAX rows.
    const int size = static_cast<int>(std::min<std::size_t>(m_list.size(), INT_MAX));
    const std::string source = m_nextSource.empty() ? std::string("Added") : m_nextSource;
    // Cleared before the early return too: a name set for an append that brought no rows must not
    // pass to a later one.
    m_nextSource.clear();
    if (size <= m_shownRows)
        return;
    m_sources.rowsAppended(m_list.rows()[static_cast<std::size_t>(m_shownRows)].id, source);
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
    // Taken before the entries are moved into the list. The result counts entries, not lines.
    const std::size_t count = entries.size();
    appendBy([&](ProxyList& list) { list.appendEntries(std::move(entries)); });
    return count;
}

RowId ProxyListModel::appendEntry(ProxyEntry entry) {
    return appendBy([&](ProxyList& list) { return list.appendEntry(std::move(entry)); });
}

// Accepts positions in any order, with duplicates or past the end: in a list of 10 rows, {7, 3, 3,
// 99} becomes {3, 7}.
void ProxyListModel::removePositions(std::vector<std::size_t> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // After sorting, the positions past the end are all at the back.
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
    // Positions 2, 3, 4 and 8 become the runs 2 to 4 and 8 to 8.
    std::vector<Run> runs;
    for (std::size_t p : positions) {
        if (!runs.empty() && runs.back().last + 1 == p)
            runs.back().last = p;
        else
            runs.push_back({p, p});
    }
    constexpr std::size_t maxRunNotices = 64;
    // Before either way of removing below, because the ids are gone from the list afterwards.
    forgetFactsOfRows(positions);
    if (runs.size() > maxRunNotices) {
        beginResetModel();
        m_list.removeRows(positions);
        m_shownRows = static_cast<int>(std::min<std::size_t>(m_list.size(), INT_MAX));
        endResetModel();
        announceFactColumns();
        return;
    }
    std::vector<std::size_t> runPositions;
    // From the last run to the first, so the positions of the runs still to come stay right.
    // Removing 2 to 4 first would move row 8 to position 5.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        // Has to come before the list changes: the handler that MainWindow::runControl() connects
        // reads the ids of the leaving rows from the list during this notice.
        beginRemoveRows({}, static_cast<int>(run->first), static_cast<int>(run->last));
        runPositions.clear();
        for (std::size_t p = run->first; p <= run->last; ++p)
            runPositions.push_back(p);
        m_list.removeRows(runPositions);
        m_shownRows -= static_cast<int>(run->last - run->first + 1);
        endRemoveRows();
    }
    announceFactColumns();
}

void ProxyListModel::clear() {
    if (m_list.empty())
        return;
    beginResetModel();
    m_list.clear();
    m_facts.clear();
    m_poolHistories.clear();
    // Zeroed directly, as the facts were dropped without countFacts(). m_announcedFacts is left as
    // it was, so that the announcement below notices which columns have emptied.
    m_rowsWithFact.fill(0);
    m_sources.clear();
    m_shownRows = 0;
    endResetModel();
    announceFactColumns();
}

// Passing no facts drops those of an earlier check. Facts and result are both stored before the
// notices, because a view may read the cells as soon as it hears of them.
void ProxyListModel::setResult(std::size_t position, RowStatus status, std::string error,
                               std::optional<ProxyFacts> facts) {
    if (position >= m_list.size())
        return;
    keepFacts(m_list.at(position).id, std::move(facts));
    m_list.setResult(position, status, std::move(error));
    const int row = static_cast<int>(position);
    // One notice per cell: a view then repaints just that cell, and nothing for
    // a row out of sight; a notice for a range repaints the whole view, which a
    // check run writing thousands of rows a second can't afford.
    for (int column = FirstResultColumn; column <= LastResultColumn; ++column)
        emit dataChanged(index(row, column), index(row, column));
    announceFactColumns();
}

// Positions must belong to the list as it is now; RunView::setRowResults() looks them up just
// before the call. When a position comes twice, the later result stands and the row is announced
// once.
void ProxyListModel::setResults(std::vector<PositionedResult> results) {
    std::vector<std::size_t> changed;
    changed.reserve(results.size());
    for (PositionedResult& result : results) {
        if (result.position >= m_list.size())
            continue;
        keepFacts(m_list.at(result.position).id, std::move(result.facts));
        m_list.setResult(result.position, result.status, std::move(result.error));
        // A row beyond those shown has no valid index to announce, but its result is stored all
        // the same.
        if (result.position < static_cast<std::size_t>(m_shownRows))
            changed.push_back(result.position);
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // One notice per contiguous run: a batch of a parallel run comes at most
    // every 50 ms or so, and a view repaints each notice's cells at most once.
    for (std::size_t first = 0; first < changed.size();) {
        // Changed rows 4, 5 and 9 give two notices, one for 4 to 5 and one for 9.
        std::size_t last = first;
        while (last + 1 < changed.size() && changed[last + 1] == changed[last] + 1)
            ++last;
        emit dataChanged(index(static_cast<int>(changed[first]), FirstResultColumn),
                         index(static_cast<int>(changed[last]), LastResultColumn));
        first = last + 1;
    }
    announceFactColumns();
}

void ProxyListModel::setEntry(std::size_t position, ProxyEntry entry) {
    if (position >= m_list.size())
        return;
    m_list.setEntry(position, std::move(entry));
    const int row = static_cast<int>(position);
    // Names this column alone: the runs' handler in MainWindow::runControl() takes a notice that
    // starts at ColumnProxyServer as an edited entry and passes the new entry on.
    emit dataChanged(index(row, ColumnProxyServer), index(row, ColumnProxyServer));
    // Another proxy now: what the pool knew was of the old one.
    if (m_poolHistories.contains(m_list.at(position).id)) {
        forgetPoolHistory(m_list.at(position).id);
        emit dataChanged(index(row, ColumnUptime), index(row, ColumnLastWorking));
        announceFactColumns();
    }
}

int ProxyListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent has none.
    return parent.isValid() ? 0 : m_shownRows;
}

int ProxyListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProxyListModel::data(const QModelIndex& index, int role) const {
    // Tested against m_shownRows, not the list's size: rows appended but not yet announced stay
    // out of reach.
    if (!index.isValid() || index.row() >= m_shownRows)
        return {};
    const ProxyRow& row = m_list.rows()[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case ColumnProxyServer:
            return QString::fromStdString(row.entry.caption());
        case ColumnStatus:
            return QString::fromUtf8(statusText(row.status));
        case ColumnError: {
            const std::string_view error = m_list.errorText(row);
            return QString::fromUtf8(error.data(), static_cast<qsizetype>(error.size()));
        }
        }
        if (column == ColumnUptime || column == ColumnLastWorking)
            return poolHistoryData(row.id, column, role);
        // Only fact columns get this far. A row without facts gives an empty QVariant.
        if (const ProxyFacts* facts = factsOf(row.id))
            return factText(*facts, column);
        break;
    case Qt::DecorationRole:
        if (column == ColumnStatus)
            return imagelist::icon(imagelist::statusImage(row.status));
        break;
    case Qt::ToolTipRole:
        // The whole text, which a narrow column shows cut off, and for the
        // facts what the cell has no room for.
        switch (column) {
        case ColumnProxyServer:
            return QString::fromStdString(row.entry.caption());
        case ColumnStatus:
            break;
        case ColumnError:
            if (const std::string_view error = m_list.errorText(row); !error.empty())
                return QString::fromUtf8(error.data(), static_cast<qsizetype>(error.size()));
            break;
        case ColumnUptime:
        case ColumnLastWorking:
            return poolHistoryData(row.id, column, role);
        default:
            if (const ProxyFacts* facts = factsOf(row.id)) {
                const QString tip = factTip(*facts, column);
                if (!tip.isEmpty())
                    return tip;
            }
        }
        break;
    case Qt::TextAlignmentRole:
        if (column == ColumnLatency)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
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
    case ColumnLatency:
        return QStringLiteral("Latency");
    case ColumnExitAddress:
        return QStringLiteral("Exit IP");
    case ColumnAnonymity:
        return QStringLiteral("Anonymity");
    case ColumnCountry:
        return QStringLiteral("Country");
    case ColumnUptime:
        return QStringLiteral("Uptime");
    case ColumnLastWorking:
        return QStringLiteral("Last working");
    }
    return {};
}

Qt::ItemFlags ProxyListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    // Must name the same column that setData() accepts, or an editor would open whose text is then
    // refused.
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
    // setEntry() also sends the dataChanged notice that Qt expects from a successful setData().
    setEntry(static_cast<std::size_t>(index.row()),
             ProxyEntry::fromCaption(value.toString().toStdString()));
    return true;
}

} // namespace sievegate
