#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/list/proxylist.h"
#include "engine/run/rowoutcome.h"

namespace sievegate {

// The rows of one parallel run as its probes and the main thread share them. The
// main thread fills it with the captions of the queued rows when the loop starts
// and keeps it told of rows deleted or renamed meanwhile; the probes take their
// rows from it and leave their results in it without waiting for the main
// thread, which collects them in batches. Thread-safe.
class RunRowQueue {
public:
    // What happened to a row since the last batch: its probe started (the row
    // shows "Not Checked" without error) or finished with outcome.
    struct Event {
        RowId id = 0;
        bool finished = false;
        RowOutcome outcome;
        std::string page; // kept for "Success" rows only when pages are kept
    };
    struct Batch {
        std::vector<Event> events; // in the order they happened
        std::size_t skipped = 0;   // rows passed over because they were gone
    };

    // keepPages: the pages of "Success" rows are wanted (result viewers).
    // expectedRows: how many addRow will bring.
    RunRowQueue(bool keepPages, std::size_t expectedRows);

    // Filling, before the queue is shared: each queued row with its caption,
    // nullptr for a row already gone.
    void addRow(RowId id, const std::string* caption);

    // Probe side. The caption of the row whose probe starts now, nullopt when
    // the row is gone (or the queue closed) and is to be skipped.
    std::optional<std::string> takeRow(RowId id);
    void putResult(RowId id, const RowOutcome& outcome, std::string page);

    // Main-thread side.
    void forgetRows(std::span<const RowId> ids);
    // Forgets each row not yet gone for which isGone is true.
    void forgetRowsWhere(const std::function<bool(RowId)>& isGone);
    void setCaption(RowId id, std::string caption);
    // From now on every row is skipped and results are dropped.
    void close();
    // Everything since the last batch.
    Batch takeBatch();

private:
    // A caption is a stretch of m_captions: a list of 100,000 rows is taken in
    // at the start of its loop, on the main thread, without an allocation per
    // row.
    struct Row {
        RowId id = 0;
        std::size_t offset = 0;
        std::size_t length = 0;
        bool gone = false;
    };
    // Under m_mutex; nullptr when the run has no such row.
    Row* find(RowId id);

    const bool m_keepPages;
    std::mutex m_mutex;
    std::vector<Row> m_rows; // sorted by id once filled
    std::string m_captions;
    bool m_sorted = true;
    Batch m_batch;
    bool m_closed = false;
};

} // namespace sievegate
