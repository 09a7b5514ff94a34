/*
 * Shows the rows of the proxy list that pass a filter, in a chosen sort order, without copying
 * them: it maps shown rows to list positions and back. A new filter or sort starts a job that
 * walks the list in short slices on the window's thread; sorted keys then go to a worker, and the
 * finished order is queued back and applied. Until then the views keep the previous order. With no
 * filter and no sort the mapping is the identity and no order is stored. A change in the list's
 * rows raises a shape number, which makes a job begun before it start again.
 */
#include "gui/main/shownrowsmodel.h"

#include <QElapsedTimer>
#include <QTimer>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <climits>
#include <utility>

#include "gui/main/proxylistmodel.h"

namespace sievegate {

namespace {

// How long one slice of a walk down the list may hold the window's thread.
constexpr qint64 sliceMilliseconds = 20;
// Rows walked between looks at the clock.
constexpr std::size_t rowsBetweenLooks = 4096;

// The proxy column, and any column not named here, sorts by the entry itself.
RowSortColumn sortColumnOf(int column) {
    switch (column) {
    case ProxyListModel::ColumnStatus:
        return RowSortColumn::Status;
    case ProxyListModel::ColumnError:
        return RowSortColumn::Error;
    case ProxyListModel::ColumnLatency:
        return RowSortColumn::Latency;
    case ProxyListModel::ColumnExitAddress:
        return RowSortColumn::ExitAddress;
    case ProxyListModel::ColumnAnonymity:
        return RowSortColumn::Anonymity;
    case ProxyListModel::ColumnCountry:
        return RowSortColumn::Country;
    case ProxyListModel::ColumnUptime:
        return RowSortColumn::Uptime;
    case ProxyListModel::ColumnLastWorking:
        return RowSortColumn::LastWorking;
    }
    return RowSortColumn::Entry;
}

} // namespace

// The deciding of one order: the walk down the list, in slices, that takes
// the rows the filter lets through (with their sort keys when sorted).
struct ShownRowsModel::Job {
    // Compared when a sort comes back, so the result of a replaced job is dropped.
    std::uint64_t number = 0;
    // The list's shape when the walk began. Positions gathered under another shape would point at
    // the wrong rows.
    std::uint64_t listShape = 0;
    // True when only the order may change, not the choice of rows; decides whether views can keep
    // their selection.
    bool sameRows = false;
    RowFilter filter;
    // Empty when not sorted; then passing takes the positions instead.
    std::optional<RowSortKeys> keys;
    bool descending = false;
    std::vector<std::uint32_t> passing; // when not sorted
    std::size_t next = 0;
    // Set once the walk is over. A sorted job then stays in m_job until its order comes back from
    // the worker.
    bool walked = false;
};

ShownRowsModel::ShownRowsModel(ProxyListModel* source, QObject* parent)
    : QAbstractTableModel(parent), m_source(source) {
    // Row changes are followed in pairs, before and after, because Qt wants this model's own begin
    // and end calls around the change of the source.
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &ShownRowsModel::sourceRowsAboutToBeInserted);
    connect(source, &QAbstractItemModel::rowsInserted, this, &ShownRowsModel::sourceRowsInserted);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &ShownRowsModel::sourceRowsAboutToBeRemoved);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &ShownRowsModel::sourceRowsRemoved);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
            &ShownRowsModel::sourceAboutToBeReset);
    connect(source, &QAbstractItemModel::modelReset, this, &ShownRowsModel::sourceReset);
    connect(source, &QAbstractItemModel::dataChanged, this, &ShownRowsModel::sourceDataChanged);
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
}

ShownRowsModel::~ShownRowsModel() {
    // A sort under way ends first; the result it posts dies with this object.
    m_sorter.join();
}

// Tells what is wanted, while m_identity tells what the views show now; the two differ while an
// order is being decided.
bool ShownRowsModel::showsAll() const {
    return m_sortColumn < 0 && m_filter.passesEverything();
}

// The row must be a shown one: outside the stored order, at() throws.
std::size_t ShownRowsModel::positionOf(int shownRow) const {
    return m_identity ? static_cast<std::size_t>(shownRow)
                      : m_order.at(static_cast<std::size_t>(shownRow));
}

std::optional<int> ShownRowsModel::shownRowOf(std::size_t position) const {
    if (m_identity)
        return position < static_cast<std::size_t>(m_source->rowCount())
                   ? std::optional<int>(static_cast<int>(position))
                   : std::nullopt;
    // -1 marks a row that is in the list but not shown.
    if (position >= m_shownRowOf.size() || m_shownRowOf[position] < 0)
        return std::nullopt;
    return m_shownRowOf[position];
}

QModelIndex ShownRowsModel::sourceIndex(const QModelIndex& index) const {
    // An index from before the rows shrank maps to no source index instead of reaching past the
    // order.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    return m_source->index(static_cast<int>(positionOf(index.row())), index.column());
}

void ShownRowsModel::setFilter(RowFilter filter) {
    m_filter = std::move(filter);
    startOrder(false);
}

// A negative column means list order. Sorting leaves the choice of rows alone, hence the true.
void ShownRowsModel::sortBy(int column, Qt::SortOrder order) {
    m_sortColumn = column;
    m_sortOrder = order;
    startOrder(true);
}

void ShownRowsModel::sort(int column, Qt::SortOrder order) {
    sortBy(column, order);
}

// Changed data doesn't move or hide rows by itself; this decides the order anew from the present
// values. In plain list order there is nothing to decide.
void ShownRowsModel::refresh() {
    if (!showsAll())
        startOrder(false);
}

void ShownRowsModel::startOrder(bool sameRows) {
    ++m_jobNumber;
    // List order needs no walk, so it is applied at once and any job under way is dropped.
    if (showsAll()) {
        m_job.reset();
        applyOrder({}, sameRows);
        return;
    }
    auto job = std::make_unique<Job>();
    job->number = m_jobNumber;
    job->listShape = m_listShape;
    // A job that replaces one still deciding keeps its kind of change: rows
    // the older one would have hidden are hidden by this one too.
    job->sameRows = sameRows && (!m_job || m_job->sameRows);
    job->filter = m_filter;
    // Room for every row from the start: grown as it fills, a key list of a
    // million rows would be moved whole within one slice, and on fresh pages.
    const auto rows = static_cast<std::size_t>(m_source->rowCount());
    if (m_sortColumn >= 0) {
        job->keys.emplace(sortColumnOf(m_sortColumn));
        job->keys->reserve(rows);
        job->descending = m_sortOrder == Qt::DescendingOrder;
    } else {
        job->passing.reserve(rows);
    }
    m_job = std::move(job);
    // The walk begins from the event loop, so the caller returns before any row is looked at.
    QTimer::singleShot(0, this, &ShownRowsModel::continueJob);
}

void ShownRowsModel::continueJob() {
    Job* job = m_job.get();
    // Timers of replaced jobs also land here and just carry the current job on. Once it has been
    // walked they must stop, or the sort would be posted twice.
    if (!job || job->walked)
        return;
    // Rows came or went between two slices, so the positions gathered so far no longer hold.
    if (job->listShape != m_listShape) {
        startOrder(false);
        return;
    }
    const ProxyList& list = m_source->list();
    // Qt counts rows in int, so positions past INT_MAX can't be shown.
    const std::size_t size = std::min<std::size_t>(list.size(), INT_MAX);
    const bool everyRow = job->filter.passesEverything();
    // One object serves all rows: what shown points to is overwritten by the next row with a
    // history.
    RowHistory history;
    QElapsedTimer slice;
    slice.start();
    while (job->next < size) {
        // For 10000 rows the steps end at 4096, 8192 and 10000. The clock is read only after a
        // step, so each slice advances by at least one and the walk always ends.
        const std::size_t end = std::min(size, job->next + rowsBetweenLooks);
        for (std::size_t position = job->next; position < end; ++position) {
            const ProxyRow& row = list.at(position);
            const ExportRow shown{row.entry, row.status, list.errorText(row),
                                  m_source->factsOf(row.id),
                                  m_source->fillRowHistory(row.id, history) ? &history : nullptr};
            if (!everyRow && !job->filter.matches(shown))
                continue;
            if (job->keys)
                job->keys->add(static_cast<std::uint32_t>(position), shown);
            else
                job->passing.push_back(static_cast<std::uint32_t>(position));
        }
        job->next = end;
        if (slice.elapsed() >= sliceMilliseconds)
            break;
    }
    if (job->next < size) {
        QTimer::singleShot(0, this, &ShownRowsModel::continueJob);
        return;
    }
    job->walked = true;
    if (!job->keys) {
        // Taken out before the reset, which destroys the job. The walk went down the list, so
        // these positions are already ascending.
        std::vector<std::uint32_t> order = std::move(job->passing);
        const bool sameRows = job->sameRows;
        m_job.reset();
        applyOrder(std::move(order), sameRows);
        return;
    }
    // The keys move to the worker, which needs nothing of the list or the job. Only the number
    // goes along, to find out later whether the job is still the current one.
    boost::asio::post(m_sorter, [this, number = job->number, keys = std::move(*job->keys),
                                 descending = job->descending]() mutable {
        std::vector<std::uint32_t> order = std::move(keys).sortedPositions(descending);
        // The queued call brings the order back to this object's thread, where the model may be
        // changed.
        QMetaObject::invokeMethod(
            this,
            [this, number, order = std::move(order)]() mutable {
                ordered(number, std::move(order));
            },
            Qt::QueuedConnection);
    });
}

void ShownRowsModel::ordered(std::uint64_t jobNumber, std::vector<std::uint32_t> order) {
    if (!m_job || m_job->number != jobNumber)
        return; // a newer order is being decided
    if (m_job->listShape != m_listShape) {
        startOrder(false);
        return;
    }
    const bool sameRows = m_job->sameRows;
    m_job.reset();
    applyOrder(std::move(order), sameRows);
}

// Builds the inverse of m_order: with order {3, 0} over four rows it becomes {1, -1, -1, 0}. Needs
// the source's present row count and positions below it.
void ShownRowsModel::rebuildShownRowOf() {
    m_shownRowOf.assign(static_cast<std::size_t>(m_source->rowCount()), -1);
    for (std::size_t row = 0; row < m_order.size(); ++row)
        m_shownRowOf[m_order[row]] = static_cast<std::int32_t>(row);
}

// Puts a decided order before the views, as a layout change where their selection can be carried
// over, otherwise as a reset. Persistent indexes must be translated through the old mapping before
// it is replaced.
void ShownRowsModel::applyOrder(std::vector<std::uint32_t> order, bool sameRows) {
    if (showsAll()) {
        // Equal counts mean that no row is hidden, so each shown row has a place in list order.
        if (!m_identity && rowCount() == m_source->rowCount()) {
            // Back to list order: the shown rows keep their selection.
            emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            const QModelIndexList before = persistentIndexList();
            QModelIndexList after;
            for (const QModelIndex& index : before)
                after.push_back(
                    index.isValid()
                        ? this->index(static_cast<int>(positionOf(index.row())), index.column())
                        : QModelIndex());
            m_identity = true;
            // Swapping with an empty vector gives the memory back, which clear() would not.
            std::vector<std::uint32_t>().swap(m_order);
            std::vector<std::int32_t>().swap(m_shownRowOf);
            changePersistentIndexList(before, after);
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        } else if (!m_identity) {
            // Rows the filter hid come back: the views start afresh.
            beginResetModel();
            m_identity = true;
            std::vector<std::uint32_t>().swap(m_order);
            std::vector<std::int32_t>().swap(m_shownRowOf);
            endResetModel();
        }
        emit orderApplied();
        return;
    }
    // From list order, equal counts suffice only when the rows are known to be the same; otherwise
    // a reset follows.
    if (static_cast<int>(order.size()) == rowCount() && (sameRows || !m_identity)) {
        // The same number of rows: the views keep their selection and current
        // row wherever these rows went; rows hidden now lose it.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        // List positions are the link between the two orders: a row shown at 0 with position 7 is
        // looked up by 7 in the new mapping. SIZE_MAX stands for an index that was already
        // invalid.
        std::vector<std::size_t> positions;
        positions.reserve(static_cast<std::size_t>(before.size()));
        for (const QModelIndex& index : before)
            positions.push_back(index.isValid() ? positionOf(index.row()) : SIZE_MAX);
        m_identity = false;
        m_order = std::move(order);
        // Has to come before the lookups below, which read the new inverse.
        rebuildShownRowOf();
        QModelIndexList after;
        for (qsizetype i = 0; i < before.size(); ++i) {
            const std::optional<int> row = positions[static_cast<std::size_t>(i)] == SIZE_MAX
                                               ? std::nullopt
                                               : shownRowOf(positions[static_cast<std::size_t>(i)]);
            after.push_back(row ? index(*row, before[i].column()) : QModelIndex());
        }
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    } else {
        beginResetModel();
        m_identity = false;
        m_order = std::move(order);
        rebuildShownRowOf();
        endResetModel();
    }
    emit orderApplied();
}

int ShownRowsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return m_identity ? m_source->rowCount() : static_cast<int>(m_order.size());
}

int ShownRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_source->columnCount();
}

QVariant ShownRowsModel::data(const QModelIndex& index, int role) const {
    return m_source->data(sourceIndex(index), role);
}

QVariant ShownRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return m_source->headerData(section, orientation, role);
}

Qt::ItemFlags ShownRowsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? m_source->flags(sourceIndex(index)) : Qt::NoItemFlags;
}

bool ShownRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    return m_source->setData(sourceIndex(index), value, role);
}

void ShownRowsModel::sourceRowsAboutToBeInserted(const QModelIndex&, int first, int last) {
    // Only in list order do new rows appear at once and at the same numbers as in the source.
    if (m_identity)
        beginInsertRows({}, first, last);
}

void ShownRowsModel::sourceRowsInserted(const QModelIndex&, int, int) {
    ++m_listShape;
    if (m_identity) {
        endInsertRows();
        return;
    }
    // The new rows show once the filter and the sort have placed them.
    m_shownRowOf.resize(static_cast<std::size_t>(m_source->rowCount()), -1);
    // If no new row passes the filter, the count stays equal and the selection survives; otherwise
    // applying the order resets the views.
    startOrder(true);
}

void ShownRowsModel::sourceRowsAboutToBeRemoved(const QModelIndex&, int first, int last) {
    if (m_identity) {
        beginRemoveRows({}, first, last);
        return;
    }
    // Removed rows may be scattered over the shown order, so a reset stands in for row removals.
    // The flag pairs each begin with one end.
    if (!m_resetting) {
        beginResetModel();
        m_resetting = true;
    }
}

void ShownRowsModel::sourceRowsRemoved(const QModelIndex&, int first, int last) {
    ++m_listShape;
    if (m_identity) {
        endRemoveRows();
        return;
    }
    // The other rows keep their order; the positions after the removed ones
    // move up.
    const auto removed = static_cast<std::uint32_t>(last - first + 1);
    std::erase_if(m_order, [&](std::uint32_t position) {
        return position >= static_cast<std::uint32_t>(first) &&
               position <= static_cast<std::uint32_t>(last);
    });
    // Removing positions 2 to 3 from {5, 2, 0, 3} leaves {5, 0}, and then 5 moves up by two: {3,
    // 0}.
    for (std::uint32_t& position : m_order)
        if (position > static_cast<std::uint32_t>(last))
            position -= removed;
    // The source has shrunk by now, so the inverse gets its new size. No new order is needed; a
    // job under way notices the changed shape by itself.
    rebuildShownRowOf();
    if (m_resetting) {
        m_resetting = false;
        endResetModel();
    }
}

void ShownRowsModel::sourceAboutToBeReset() {
    if (!m_resetting) {
        beginResetModel();
        m_resetting = true;
    }
}

void ShownRowsModel::sourceReset() {
    ++m_listShape;
    if (!m_identity) {
        // Nothing tells which rows are left: none shows until the order is
        // decided again.
        m_order.clear();
        m_shownRowOf.assign(static_cast<std::size_t>(m_source->rowCount()), -1);
    }
    m_resetting = false;
    endResetModel();
    // Started after the reset has ended, since applying an order may begin a reset or layout
    // change of its own.
    if (!m_identity)
        startOrder(false);
}

// Passes changes on without filtering or sorting again, so a row may stay where its old value put
// it until the next order.
void ShownRowsModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles) {
    if (m_identity) {
        emit dataChanged(index(topLeft.row(), topLeft.column()),
                         index(bottomRight.row(), bottomRight.column()), roles);
        return;
    }
    // The changed rows may lie anywhere among the shown ones: one notice from
    // the first to the last of them. A view repaints only what it shows of that.
    int first = INT_MAX;
    int last = -1;
    // If source rows 2 to 4 show at 9, nowhere and 1, the notice covers shown rows 1 to 9. If none
    // is shown, last stays -1 and nothing is sent.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        if (const std::optional<int> shown = shownRowOf(static_cast<std::size_t>(row))) {
            first = std::min(first, *shown);
            last = std::max(last, *shown);
        }
    if (last >= 0)
        emit dataChanged(index(first, topLeft.column()), index(last, bottomRight.column()), roles);
}

} // namespace sievegate
