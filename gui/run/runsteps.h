#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/run/checkrun.h"

namespace sievegate {

// Tells the runs of one window apart; never reused.
using RunId = std::uint64_t;

class RunRowQueue;

// The main-thread side of check runs as a checking thread sees it. All but
// runEnded are the steps of CheckRunHost for the run with this id; the thread calls
// each on the main thread and waits for it. In parallel mode the rows' own steps
// don't come here: ShowMultiThreadStatus hands the thread the queue through which
// its probes take their rows and leave their results.
class RunSteps {
public:
    virtual ~RunSteps() = default;

    virtual void ShowCheckingRow(RunId run, RowId id) = 0;
    virtual void WaitForMainThread(RunId run) = 0;
    virtual std::shared_ptr<RunRowQueue> ShowMultiThreadStatus(RunId run) = 0;
    virtual void ShowParallelChecksLowered(RunId run, const std::string& note) = 0;
    virtual std::optional<std::string> ResetRowStatus(RunId run, RowId id) = 0;
    virtual void ShowRowResult(RunId run, RowId id, const RowOutcome& outcome,
                               const std::string& page) = 0;
    virtual void RunFinished(RunId run) = 0;

    // On the main thread, once the run's thread has ended, before it is freed;
    // no step of the run comes after it. failure: the message of a failure that
    // ended the run outside its per-row handling (its RunFinished then may not
    // have come).
    virtual void runEnded(RunId run, const std::optional<std::string>& failure) = 0;
};

} // namespace sievegate
