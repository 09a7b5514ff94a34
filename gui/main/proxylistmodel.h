#pragma once

#include <QAbstractTableModel>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/export/rowhistory.h"
#include "engine/facts/proxyfacts.h"
#include "engine/list/proxylist.h"
#include "engine/pool/poolhistory.h"
#include "gui/main/rowsources.h"

namespace sievegate {

// The window's view of the proxy list. It owns the one ProxyList of the window
// and is the only way the window changes it, so the views always learn of a
// change. Columns: "Proxy Server" (the entry, editable in place), "Status"
// (text with the status image), "Error", then what a working row's check
// learnt: "Latency", "Exit IP", "Anonymity", "Country". A row's facts are kept
// beside the list, for working rows only, so a mostly dead list pays nothing
// for them.
class ProxyListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColumnProxyServer = 0,
        ColumnStatus,
        ColumnError,
        ColumnLatency,
        ColumnExitAddress,
        ColumnAnonymity,
        ColumnCountry,
        // What the pool remembers of the row's proxy.
        ColumnUptime,
        ColumnLastWorking,
        ColumnCount,
        // The columns a result changes.
        FirstResultColumn = ColumnStatus,
        LastResultColumn = ColumnCountry,
    };

    explicit ProxyListModel(QObject* parent = nullptr);

    const ProxyList& list() const { return m_list; }

    // Runs append(list), which may only append rows, and announces the rows it
    // added in one insertion, also when it throws after adding some.
    template <class Append>
    auto appendBy(Append&& append) -> decltype(append(std::declval<ProxyList&>()));

    // One input line through the normaliser; returns how many rows it became.
    std::size_t appendLine(const std::string& line);
    // Many input lines, in order, in one insertion.
    std::size_t appendLines(const std::vector<std::string>& lines);
    // One entry as it stands.
    RowId appendEntry(ProxyEntry entry);

    void removePositions(std::vector<std::size_t> positions);
    void clear();

    void setResult(std::size_t position, RowStatus status, std::string error,
                   std::optional<ProxyFacts> facts = std::nullopt);
    // Status, error and facts of many rows, in order; the views hear once of
    // each contiguous run of rows changed.
    struct PositionedResult {
        std::size_t position = 0;
        RowStatus status = RowStatus::NotChecked;
        std::string error;
        std::optional<ProxyFacts> facts = std::nullopt;
    };
    void setResults(std::vector<PositionedResult> results);
    void setEntry(std::size_t position, ProxyEntry entry);

    // Where rows come from: the rows the next appendBy adds come from this
    // source (a file's name, an address); rows added without one come from
    // "Added". For the counts of a run by source.
    void setNextSource(std::string name);
    // The index in sourceNames() of the source of the row with this identity.
    std::size_t sourceOf(RowId id) const { return m_sources.sourceOf(id); }
    const std::vector<std::string>& sourceNames() const { return m_sources.names(); }

    // Columns of facts that only some rows have ("Latency", "Exit IP", ...): a
    // view shows one once some row of the list has its fact. A new kind of
    // fact column is one more entry of the table in proxylistmodel.cpp.
    static bool isFactColumn(int column);
    // Whether some row of the list has the fact of this column.
    bool columnHasFacts(int column) const;

    // What the check of the row at position learnt; null: nothing (the row
    // did not work, or was not checked since it was loaded).
    const ProxyFacts* factsAt(std::size_t position) const;
    const ProxyFacts* factsOf(RowId id) const;

    // What the pool remembers of these rows' proxies ("Uptime", "Last
    // working"); nullopt: the pool doesn't know the proxy. Rows gone since are
    // passed over. (proxylistmodelpool.cpp)
    void setPoolHistories(const std::vector<RowId>& ids,
                          const std::vector<std::optional<PoolRowHistory>>& histories);
    const PoolRowHistory* poolHistoryOf(RowId id) const;
    // The pool's history as the sort keys and the filter read it; false when
    // the pool doesn't know the row's proxy.
    bool fillRowHistory(RowId id, RowHistory& history) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // A fact column got its first row with the fact, or lost its last one.
    void factColumnsChanged();

private:
    void announceAppended();
    void keepFacts(RowId id, std::optional<ProxyFacts> facts);
    void forgetFactsOfRows(std::span<const std::size_t> positions);
    // Counts the facts of a row into or out of m_rowsWithFact (by +1 or -1).
    void countFacts(const ProxyFacts& facts, int by);
    void announceFactColumns();
    void forgetPoolHistory(RowId id);
    QVariant poolHistoryData(RowId id, int column, int role) const;

    ProxyList m_list;
    std::unordered_map<RowId, ProxyFacts> m_facts;
    std::unordered_map<RowId, PoolRowHistory> m_poolHistories;
    // For each column, how many rows have its fact; and which columns had rows
    // with their fact when the views last heard of them.
    std::array<std::size_t, ColumnCount> m_rowsWithFact{};
    std::array<bool, ColumnCount> m_announcedFacts{};
    RowSources m_sources;
    std::string m_nextSource;
    // The row count the views have been told of; equal to m_list.size() except
    // inside appendBy, between the list growing and the insertion being announced.
    int m_shownRows = 0;
};

template <class Append>
auto ProxyListModel::appendBy(Append&& append) -> decltype(append(std::declval<ProxyList&>())) {
    struct Announce {
        ProxyListModel* model;
        ~Announce() { model->announceAppended(); }
    } announce{this};
    return append(m_list);
}

} // namespace sievegate
