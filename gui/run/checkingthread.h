#pragma once

#include <QPointer>
#include <QThread>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/run/checkrun.h"

class RunControl;

// The worker thread of one check run. It drives the engine's run loop over
// rowIds and hands every step that reads or changes the window to the
// main thread, waiting for each; the thread itself reads no window data. It
// frees itself when its work has ended, after OnTerminate has run on the main
// thread.
class CheckingThread : public QThread, private sievegate::CheckRunHost {
    Q_OBJECT
public:
    // control: the main-thread side whose steps the run calls; a run whose
    // control is gone (its window was closed) skips every step and every row.
    explicit CheckingThread(RunControl& control);
    ~CheckingThread() override;

    // Set by the creator before start(), not touched afterwards.
    std::vector<sievegate::RowId> rowIds; // the rows to check, in order
    bool ShowResult = false;                     // a result viewer per success
    // The termination handler, run on the main thread (MyThreadTerminate).
    std::function<void(CheckingThread*)> OnTerminate;

    // The message of a failure that ended the run outside its per-row handling;
    // read on the main thread once the thread's work has ended.
    const std::optional<std::string>& failure() const { return m_failure; }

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

    // Book-keeping of RunControl, main thread only.
    std::size_t queuedRows = 0;
    std::size_t finishedRows = 0;
    bool multiThreadMode = false;
    bool runFinishedDone = false;

protected:
    void run() override;

private:
    // Calls CheckProxies; a failure that escapes it is kept for the handler.
    void Execute();
    void threadEnded();

    // Runs step(control) on the main thread and waits for it; a failure of the
    // step comes back here as the same exception.
    template <class Step> void onMainThread(Step&& step);

    void ShowCheckingRow(sievegate::RowId id) override;
    void WaitForMainThread() override;
    void ShowMultiThreadStatus() override;
    std::optional<std::string> ResetRowStatus(sievegate::RowId id) override;
    void ShowRowResult(sievegate::RowId id, const sievegate::RowOutcome& outcome,
                       const std::string& probeResult) override;
    void RunFinished() override;

    // Read only on the main thread, inside the steps.
    QPointer<RunControl> m_control;
    std::optional<std::string> m_failure;
};
