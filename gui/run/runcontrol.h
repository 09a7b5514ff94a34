#pragma once

#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/run/checkrun.h"

class RunWindow;
class CheckingThread;

// The main-thread side of all check runs of one window: starts them, carries out
// their steps on the window, and counts them, so that the window returns to idle
// only when the last one has ended. Lives on the main thread; every method is
// called there.
class RunControl : public QObject {
    Q_OBJECT
public:
    RunControl(std::unique_ptr<RunWindow> window, QObject* parent = nullptr);
    ~RunControl() override;

    // Counts a run that is about to be started, so that runs ending meanwhile
    // don't return the window to idle; startReservedRun then starts it.
    void reserveRun();
    // Creates the checking thread for the reserved run (rowIds and
    // ShowResult set, self-freeing) and starts it. onTerminate runs on the main
    // thread when the thread's work has ended, before it is freed.
    CheckingThread* startReservedRun(std::vector<sievegate::RowId> rowIds, bool ShowResult,
                                       std::function<void(CheckingThread*)> onTerminate);
    CheckingThread* startRun(std::vector<sievegate::RowId> rowIds, bool ShowResult,
                               std::function<void(CheckingThread*)> onTerminate);

    // The busy cursor of a run started by "Start", until the window is idle.
    void showBusyCursor();

    // Set once the program is quitting: the steps of runs then do nothing.
    bool closing() const { return m_closing; }

    std::size_t activeRuns() const { return m_activeRuns; }
    std::size_t rowsQueued() const { return m_rowsQueued; }
    std::size_t rowsFinished() const { return m_rowsFinished; }

    // The steps of the runs (CheckingThread calls them on the main thread).
    void ShowCheckingRow(sievegate::RowId id);
    void WaitForMainThread(CheckingThread& run);
    void ShowMultiThreadStatus(CheckingThread& run);
    std::optional<std::string> ResetRowStatus(CheckingThread& run, sievegate::RowId id);
    void ShowRowResult(CheckingThread& run, sievegate::RowId id,
                       const sievegate::RowOutcome& outcome, const std::string& probeResult);
    void RunFinished(CheckingThread& run);
    // A run that ended without its RunFinished (a failure outside its rows).
    void runAbandoned(CheckingThread& run);

private:
    void rowsDone(CheckingThread& run, std::size_t count);
    void runEnded(CheckingThread& run);
    void showIdle();

    std::unique_ptr<RunWindow> m_window;
    std::size_t m_activeRuns = 0;
    std::size_t m_rowsQueued = 0;
    std::size_t m_rowsFinished = 0;
    bool m_busyCursor = false;
    bool m_closing = false;
};
