#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/facts/proxyfacts.h"
#include "engine/list/proxylist.h"
#include "engine/run/runqueue.h"

namespace sievegate {

class RunTally;

// A row's new status and error, found by its identity. present: written by
// setRowResults, whether the row still was there.
struct RowUpdate {
    RowId id = 0;
    RowStatus status = RowStatus::NotChecked;
    std::string error;
    bool present = false;
    // What the check learnt of a working proxy.
    std::optional<ProxyFacts> facts = std::nullopt;
};

// Where the runs under way stand, over all of them.
struct RunProgress {
    std::size_t finished = 0;
    std::size_t queued = 0; // 0: no run
    std::size_t successes = 0;
    std::size_t failures = 0;
    double rowsPerSecond = 0;
};

// What check runs change in their window. The main window implements it; every
// call comes on the main thread: when a run starts, from the batches of the runs
// under way, or at a run's end.
class RunWindow {
public:
    virtual ~RunWindow() = default;

    // The status bar's panel text.
    virtual void setStatusText(const QString& text) = 0;
    // A note that stays in the status bar until the window returns to idle.
    virtual void showNote(const QString& text) = 0;
    // The caption of the row with this identity; nullopt once the row is gone.
    virtual std::optional<std::string> rowCaption(RowId id) const = 0;
    // The rows with these identities as a run takes them, in the same order;
    // rows that are gone are left out. Quick for ids in list order. storage:
    // room made ready for them beforehand, or none.
    virtual std::vector<RunRow> runRows(const std::vector<RowId>& ids,
                                        std::vector<RunRow> storage) const = 0;
    // Many rows at once, in order (a row named twice ends with its last update);
    // the views hear of each contiguous run of changed rows once.
    virtual void setRowResults(std::vector<RowUpdate>& updates) = 0;
    virtual void showProgress(const RunProgress& progress) = 0;
    // The last run has ended, with these counts over all runs since the window
    // was idle, which took this long; showIdle comes next.
    virtual void showRunEnd(const RunProgress& progress, std::chrono::milliseconds took) = 0;
    // The index of the source the row was loaded from (for the counts by
    // source); nullopt once the row is gone, which then counts nowhere.
    virtual std::optional<std::size_t> rowSource(RowId id) const {
        return rowCaption(id) ? std::optional<std::size_t>(0) : std::nullopt;
    }
    // The counts of the runs since the window was last idle, gathered as their
    // rows finished; comes right before showRunEnd.
    virtual void keepRunTally(std::shared_ptr<const RunTally> /*tally*/) {}
    // No run is left: the status text empty, "Start" with its image, enabled.
    virtual void showIdle() = 0;
    // A run that could not be started: the message, in an "ERROR" box.
    virtual void showRunFailure(const QString& message) = 0;
};

} // namespace sievegate
