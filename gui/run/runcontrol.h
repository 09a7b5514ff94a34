#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/run/checkrun.h"
#include "gui/run/runsteps.h"

class QTimer;

namespace sievegate {

class CheckingThread;
class RunRowQueue;
class RunWindow;

// The main-thread side of all check runs of one window: starts them, carries out
// their steps on the window, shows the results of parallel runs in batches from a
// timer, and counts the runs, so that the window returns to idle only when the
// last one has ended. Lives on the main thread; every method is called there.
class RunControl : public QObject, private RunSteps {
    Q_OBJECT
public:
    // How often the results of parallel runs, the counts and the progress bar
    // are brought to the window.
    static constexpr std::chrono::milliseconds batchInterval{50};

    RunControl(std::unique_ptr<RunWindow> window, QObject* parent = nullptr);
    ~RunControl() override;

    // Counts a run that is about to be started, so that runs ending meanwhile
    // don't return the window to idle; startReservedRun then starts it.
    void reserveRun();
    // Starts a checking thread over rowIds for the reserved run; showResults
    // opens a result viewer for each row that succeeds.
    void startReservedRun(std::vector<RowId> rowIds, bool showResults);
    void startRun(std::vector<RowId> rowIds, bool showResults);

    // The busy cursor of a run started by "Start", until the window is idle.
    void showBusyCursor();

    // The window's list changed under the runs: these rows were deleted; rows
    // may have gone without being named (the list was reset); a row's caption
    // was edited. Rows of a parallel run that have not started yet follow.
    void rowsDeleted(std::span<const RowId> ids);
    void rowsMayBeGone();
    void rowCaptionChanged(RowId id, const std::string& caption);

    std::size_t activeRuns() const { return m_activeRuns; }
    std::size_t rowsQueued() const { return m_rowsQueued; }
    std::size_t rowsFinished() const { return m_rowsFinished; }

    // How long the main thread spent on the batches of parallel runs.
    struct BatchTimes {
        std::size_t count = 0;
        std::size_t events = 0;
        std::chrono::nanoseconds total{0};
        std::chrono::nanoseconds longest{0};
    };
    const BatchTimes& batchTimes() const { return m_batchTimes; }

private:
    // What the control knows of one run, from its start until its thread ends.
    struct Run {
        QPointer<CheckingThread> thread;
        bool showResults = false;
        std::size_t queuedRows = 0;
        std::size_t finishedRows = 0;
        bool multiThreadMode = false;
        bool finished = false; // its RunFinished has come
        // Kept until the parallel loop starts and takes them into rowQueue.
        std::vector<RowId> rowIds;
        std::shared_ptr<RunRowQueue> rowQueue;
    };

    void ShowCheckingRow(RunId run, RowId id) override;
    void WaitForMainThread(RunId run) override;
    std::shared_ptr<RunRowQueue> ShowMultiThreadStatus(RunId run) override;
    void ShowParallelChecksLowered(RunId run, const std::string& note) override;
    std::optional<std::string> ResetRowStatus(RunId run, RowId id) override;
    void ShowRowResult(RunId run, RowId id, const RowOutcome& outcome,
                       const std::string& page) override;
    void RunFinished(RunId run) override;
    void runEnded(RunId run, const std::optional<std::string>& failure) override;

    // The timer: every parallel run's batch, then the counts.
    void showBatches();
    // What a parallel run's probes did since its last batch, into the window.
    void showBatch(Run& run);
    void countResult(RowStatus status);
    void rowsDone(Run& run, std::size_t count);
    void showProgress();
    void finishRun(Run& run);
    void showIdle();
    // From now on the runs under way leave the window alone.
    void detachRuns();

    std::unique_ptr<RunWindow> m_window;
    // Runs whose thread has not ended yet. Looked up with at(): a step of a run
    // the control does not know would be a fault of its own, and fails that run.
    std::map<RunId, Run> m_runs;
    RunId m_nextRun = 1;
    std::size_t m_activeRuns = 0;
    // Counts since the window was last idle.
    std::size_t m_rowsQueued = 0;
    std::size_t m_rowsFinished = 0;
    std::size_t m_successes = 0;
    std::size_t m_failures = 0;
    QElapsedTimer m_busySince;
    QTimer* m_batchTimer = nullptr;
    BatchTimes m_batchTimes;
    bool m_busyCursor = false;
};

} // namespace sievegate
