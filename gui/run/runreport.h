#pragma once

#include <QObject>

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/run/runevents.h"

namespace sievegate {

// A window's side of one run as the run's threads report to it. Rows started
// and finished are gathered in a batch, which the main thread takes every
// batch interval, so that thousands of rows a second cost the window one update
// per interval; the run's end is posted to the main thread as a queued call.
// Thread-safe.
class RunReport : public RunEvents {
public:
    // What happened to a row since the last batch: its check started (the row
    // shows "Not Checked" without error) or finished with outcome.
    struct Event {
        RowId id = 0;
        bool finished = false;
        RowOutcome outcome;
        std::string page; // kept for "Success" rows only when pages are kept
    };
    struct Batch {
        std::vector<Event> events; // in the order they happened
        std::vector<std::string> notes;
    };

    // keepPages: the pages of "Success" rows are wanted (result viewers).
    // finished runs on receiver's thread, queued, once the run is over.
    RunReport(bool keepPages, QObject* receiver, std::function<void()> finished);

    void rowStarted(RowId id) override;
    void rowFinished(RowId id, const RowOutcome& outcome, std::string page) override;
    void note(const std::string& text) override;
    void runFinished() override;

    // Everything since the last batch.
    Batch takeBatch();
    // The window is going: from now on nothing is kept and the end is not
    // posted. Main thread.
    void detach();

private:
    const bool m_keepPages;
    std::mutex m_mutex;
    Batch m_batch;
    QObject* m_receiver;
    std::function<void()> m_finished;
};

} // namespace sievegate
