#pragma once

#include <QAbstractTableModel>

#include <boost/asio/thread_pool.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/export/rowfilter.h"
#include "engine/export/rowsortkeys.h"

namespace sievegate {

class ProxyListModel;

// The rows of the list as the window shows them: through the filter bar's
// filter, in the order of the column the user sorted by, else in list order.
// Hidden rows stay in the list.
//
// The order is taken when the filter or the sort changes, when rows are added
// and when a run ends (refresh); results that come in meanwhile change their
// cells but move no row, so thousands of results a second leave the rows the
// user looks at and has selected where they are. Deciding the order walks the
// list in slices between the window's events and sorts on a thread of its own,
// so a list of a million rows never holds up the window for long.
class ShownRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ShownRowsModel(ProxyListModel* source, QObject* parent = nullptr);
    ~ShownRowsModel() override;

    ProxyListModel* source() const { return m_source; }

    // The list position of a shown row.
    std::size_t positionOf(int shownRow) const;
    // The shown row of a list position; nullopt when the filter hides it.
    std::optional<int> shownRowOf(std::size_t position) const;

    void setFilter(RowFilter filter);
    const RowFilter& filter() const { return m_filter; }
    // column -1: list order.
    void sortBy(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // Filters and sorts again with the rows as they are now.
    void refresh();
    // An order is being decided and not yet shown.
    bool orderPending() const { return m_job != nullptr; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

signals:
    // The shown rows were filtered or ordered anew.
    void orderApplied();

private:
    struct Job;

    bool showsAll() const;
    QModelIndex sourceIndex(const QModelIndex& index) const;
    // Starts deciding the order anew; sameRows: only the sort changed.
    void startOrder(bool sameRows);
    // One slice of the job's walk down the list, then the next, as events.
    void continueJob();
    void ordered(std::uint64_t jobNumber, std::vector<std::uint32_t> order);
    void applyOrder(std::vector<std::uint32_t> order, bool sameRows);
    void rebuildShownRowOf();

    void sourceRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void sourceRowsInserted(const QModelIndex& parent, int first, int last);
    void sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex& parent, int first, int last);
    void sourceAboutToBeReset();
    void sourceReset();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles);

    ProxyListModel* m_source;
    RowFilter m_filter;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // Showing every row in list order: the maps below are empty and unused.
    bool m_identity = true;
    // The shown rows' list positions, in shown order.
    std::vector<std::uint32_t> m_order;
    // For each list position its shown row, -1 when hidden.
    std::vector<std::int32_t> m_shownRowOf;
    bool m_resetting = false;
    // Changes whenever rows are added or removed: an order decided before
    // then is of other positions.
    std::uint64_t m_listShape = 0;
    std::unique_ptr<Job> m_job;
    std::uint64_t m_jobNumber = 0;
    boost::asio::thread_pool m_sorter{1};
};

} // namespace sievegate
