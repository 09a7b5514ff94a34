#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "engine/run/checkrun.h"
#include "engine/run/runtally.h"
#include "engine/run/stopsignal.h"

class QTimer;

namespace sievegate {

class CountryDatabase;
class RunReport;
class RunWindow;

// Tells the runs of one window apart; never reused.
using RunId = std::uint64_t;

// The main-thread side of all check runs of one window: starts them, brings
// what they report to the window in batches from a timer, stops them, and
// counts them, so that the window returns to idle only when the last one has
// ended. Lives on the main thread; every method is called there.
class RunControl : public QObject {
    Q_OBJECT
public:
    // How often the results of the runs under way, the counts and the progress
    // bar are brought to the window.
    static constexpr std::chrono::milliseconds batchInterval{50};
    // From this many rows on a run's queue is made ready on another thread.
    static constexpr std::size_t preparedRunRows = 65536;

    // settings: where each run takes its settings, when it starts and for
    // each row.
    RunControl(std::unique_ptr<RunWindow> window, SettingsSource settings,
               QObject* parent = nullptr);
    ~RunControl() override;

    // Counts a run that is about to be started, so that runs ending meanwhile
    // don't return the window to idle; startReservedRun then starts it.
    void reserveRun();
    // Starts a run over rowIds for the reserved run and clears the stop (a run
    // that starts lets a stopped one go on); showResults opens a result viewer
    // for each row that succeeds.
    // A run of many rows starts a moment later, once its queue is ready
    // (preparedRunRows); the window stays busy meanwhile.
    void startReservedRun(std::vector<RowId> rowIds, bool showResults);
    void startRun(std::vector<RowId> rowIds, bool showResults);
    // "STOP": every run under way finishes the rows it has begun and starts no
    // other.
    void requestStop();

    // The busy cursor of a run started by "Start", until the window is idle.
    void showBusyCursor();

    // The window's list changed under the runs: these rows were deleted; rows
    // may have gone without being named (the list was reset); a row's entry
    // was edited. Rows of a run that have not started yet follow.
    void rowsDeleted(std::span<const RowId> ids);
    void rowsMayBeGone();
    void rowEntryChanged(RowId id, const ProxyEntry& entry);

    std::size_t activeRuns() const { return m_activeRuns; }
    // Runs whose window went while they were under way and that have not
    // ended yet (main thread).
    static std::size_t runsLeftBehindUnderWay();
    std::size_t rowsQueued() const { return m_rowsQueued; }
    std::size_t rowsFinished() const { return m_rowsFinished; }

    // How long the main thread spent on the batches of the runs.
    struct BatchTimes {
        std::size_t count = 0;
        std::size_t events = 0;
        std::chrono::nanoseconds total{0};
        std::chrono::nanoseconds longest{0};
    };
    const BatchTimes& batchTimes() const { return m_batchTimes; }

private:
    // What the control knows of one run, from its start until its end.
    struct Run {
        std::shared_ptr<RunQueue> queue;
        std::unique_ptr<RunReport> report;
        std::unique_ptr<CheckRun> check;
        bool showResults = false;
        std::size_t queuedRows = 0;
        std::size_t finishedRows = 0;
        std::size_t skippedRows = 0; // as far as the batches counted them
    };

    // Starts the reserved run over these rows, taken into storage.
    void startRunOver(const std::vector<RowId>& rowIds, std::vector<RunRow> storage,
                      bool showResults);
    // The run is over (posted by its report): its last batch, then idle.
    void runEnded(RunId id);
    // The timer: every run's batch, then the counts.
    void showBatches();
    // What a run did since its last batch, into the window.
    void showBatch(Run& run);
    void countResult(RowStatus status);
    void rowsDone(Run& run, std::size_t count);
    void showProgress();
    void finishRun(Run& run);
    void showIdle();
    // From now on the runs under way leave the window alone.
    void detachRuns();
    // The country database for a run starting now; null: countries are not
    // looked up.
    std::shared_ptr<const CountryDatabase> countryDatabase();

    std::unique_ptr<RunWindow> m_window;
    SettingsSource m_settings;
    std::shared_ptr<StopSignal> m_stop = std::make_shared<StopSignal>();
    std::map<RunId, Run> m_runs;
    RunId m_nextRun = 1;
    std::size_t m_activeRuns = 0;
    // Counts since the window was last idle.
    std::size_t m_rowsQueued = 0;
    std::size_t m_rowsFinished = 0;
    std::size_t m_successes = 0;
    std::size_t m_failures = 0;
    RunTally m_tally;
    QElapsedTimer m_busySince;
    QTimer* m_batchTimer = nullptr;
    BatchTimes m_batchTimes;
    bool m_busyCursor = false;
    // Where the queues of large runs are made ready; "STOP"s requested so far.
    boost::asio::thread_pool m_storageMaker{1};
    std::uint64_t m_stopRequests = 0;
    std::string m_countryFile;
    std::shared_ptr<const CountryDatabase> m_countries;
};

} // namespace sievegate
