#pragma once

#include <QThread>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/run/checkrun.h"
#include "gui/run/runsteps.h"

namespace sievegate {

// The worker thread of one check run. It drives the engine's run loop over its
// rows and hands every step that reads or changes the window to the main
// thread, waiting for each; the thread itself reads no window data. In parallel
// mode the rows' steps wait for nothing: the probes take their rows from the
// run's row queue and leave their results there, and the main thread shows them
// in batches. It frees itself when its work has ended, after telling its steps
// (runEnded).
class CheckingThread : public QThread, private CheckRunHost {
    Q_OBJECT
public:
    // steps: the main-thread side whose steps the run calls, until detachSteps.
    CheckingThread(RunSteps& steps, RunId run, std::vector<RowId> rowIds);
    ~CheckingThread() override;

    // The steps are going away (their window closed, or the program is
    // quitting): from now on the run skips every step and every row. Main
    // thread only.
    void detachSteps() { m_steps = nullptr; }

    // Threads created and not yet freed (main thread).
    static int liveThreads();

    // How long the main thread spent in the steps of all runs so far.
    // waited: how long the workers waited for their steps, the trip to the
    // main thread and back included.
    struct StepTimes {
        std::size_t count = 0;
        std::chrono::nanoseconds total{0};
        std::chrono::nanoseconds longest{0};
        std::chrono::nanoseconds waited{0};
        std::chrono::nanoseconds longestWait{0};
    };
    static StepTimes stepTimes();
    static void resetStepTimes();

protected:
    void run() override;

private:
    void threadEnded();

    // Runs step(steps) on the main thread and waits for it; a failure of the
    // step comes back here as the same exception.
    template <class Step> void onMainThread(Step&& step);

    void ShowCheckingRow(RowId id) override;
    void WaitForMainThread() override;
    void ShowMultiThreadStatus() override;
    std::optional<std::string> ResetRowStatus(RowId id) override;
    void ShowParallelChecksLowered(const std::string& note) override;
    void ShowRowResult(RowId id, const RowOutcome& outcome, std::string page) override;
    void RunFinished() override;

    // Read and written only on the main thread, inside the steps.
    RunSteps* m_steps;
    // Parallel mode: set by ShowMultiThreadStatus, on the run's thread before
    // the loop starts its probes, and only read after that.
    std::shared_ptr<RunRowQueue> m_rowQueue;
    const RunId m_run;
    // Handed over before the thread starts; the worker owns it from then on.
    std::vector<RowId> m_rowIds;
    // Written by the worker; read on the main thread once it has ended.
    std::optional<std::string> m_failure;
};

} // namespace sievegate
