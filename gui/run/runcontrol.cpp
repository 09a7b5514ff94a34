#include "gui/run/runcontrol.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "engine/facts/countrydatabase.h"
#include "engine/settings/settingsfile.h"
#include "engine/settings/settingsvalues.h"
#include "gui/run/resultviewer.h"
#include "gui/run/runreport.h"
#include "gui/run/runwindow.h"

namespace sievegate {

namespace {

// Runs whose window went while they were under way. Closing the main window
// quits the program without waiting for them: their probes under way finish in
// the background, nothing new starts, and nothing reaches a window any more.
// They are kept until the process ends, since their threads still use them.
struct LeftBehind {
    std::shared_ptr<RunQueue> queue;
    std::unique_ptr<RunReport> report;
    std::unique_ptr<CheckRun> check;
};

std::vector<LeftBehind>& leftBehind() {
    static auto* runs = new std::vector<LeftBehind>;
    return *runs;
}

} // namespace

RunControl::RunControl(std::unique_ptr<RunWindow> window, SettingsSource settings, QObject* parent)
    : QObject(parent), m_window(std::move(window)), m_settings(std::move(settings)) {
    m_batchTimer = new QTimer(this);
    m_batchTimer->setInterval(batchInterval);
    connect(m_batchTimer, &QTimer::timeout, this, &RunControl::showBatches);
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &RunControl::detachRuns);
}

RunControl::~RunControl() {
    // A queue being made ready is waited for; the run it was for never starts.
    m_storageMaker.join();
    // Only the cursor is the application's and is put back here.
    detachRuns();
    if (m_busyCursor)
        QGuiApplication::restoreOverrideCursor();
}

void RunControl::detachRuns() {
    for (auto& [id, run] : m_runs) {
        run.queue->close();
        run.report->detach();
        leftBehind().push_back({std::move(run.queue), std::move(run.report), std::move(run.check)});
    }
    m_runs.clear();
}

std::size_t RunControl::runsLeftBehindUnderWay() {
    return static_cast<std::size_t>(
        std::count_if(leftBehind().begin(), leftBehind().end(),
                      [](const LeftBehind& run) { return !run.check->over(); }));
}

void RunControl::reserveRun() {
    if (m_activeRuns++ == 0) {
        m_busySince.start();
        m_batchTimer->start();
    }
}

void RunControl::startReservedRun(std::vector<RowId> rowIds, bool showResults) {
    if (rowIds.size() < preparedRunRows) {
        startRunOver(rowIds, {}, showResults);
        return;
    }
    // The queue of a run of a million rows is tens of megabytes of fresh
    // memory, whose first touch alone would hold this thread for longer than a
    // window may freeze: another thread makes it ready, and the rows are taken
    // into it when it is, as the list stands then.
    const std::uint64_t stopsBefore = m_stopRequests;
    boost::asio::post(m_storageMaker,
                      [this, rowIds = std::move(rowIds), showResults, stopsBefore]() mutable {
                          std::vector<RunRow> storage;
                          try {
                              storage = runRowsStorage(rowIds.size());
                          } catch (const std::bad_alloc&) {
                              // The window's thread tries once more and says why it failed.
                          }
                          QMetaObject::invokeMethod(
                              this,
                              [this, rowIds = std::move(rowIds), storage = std::move(storage),
                               showResults, stopsBefore]() mutable {
                                  if (m_stopRequests != stopsBefore) {
                                      // "STOP" came before the run could start: it never does.
                                      if (--m_activeRuns == 0)
                                          showIdle();
                                      return;
                                  }
                                  startRunOver(rowIds, std::move(storage), showResults);
                              },
                              Qt::QueuedConnection);
                      });
}

void RunControl::startRunOver(const std::vector<RowId>& rowIds, std::vector<RunRow> storage,
                              bool showResults) {
    const RunId id = m_nextRun++;
    try {
        std::vector<RunRow> rows = m_window->runRows(rowIds, std::move(storage));
        Run& run = m_runs[id];
        run.showResults = showResults;
        run.queuedRows = rows.size();
        run.queue = std::make_shared<RunQueue>(std::move(rows));
        run.report = std::make_unique<RunReport>(showResults, this, [this, id] { runEnded(id); });
        RunSetup setup{run.queue, m_settings, m_stop};
        if (std::shared_ptr<const CountryDatabase> countries = countryDatabase())
            setup.countryOf = [countries](std::string_view address) {
                return countries->countryOf(address);
            };
        run.check = std::make_unique<CheckRun>(std::move(setup), *run.report);
        m_stop->clear();
        run.check->start();
    } catch (const std::exception& error) {
        // Nothing of the run has started: the window is idle again (unless
        // another run goes on) before the failure shows.
        m_runs.erase(id);
        if (--m_activeRuns == 0)
            showIdle();
        m_window->showRunFailure(QString::fromUtf8(error.what()));
        return;
    }
    Run& run = m_runs.at(id);
    m_rowsQueued += run.queuedRows;
    if (!run.check->sequential())
        m_window->setStatusText(QStringLiteral("Checking (Multi-Thread)..."));
    // A note from the start shows at once.
    showBatch(run);
    showProgress();
}

std::shared_ptr<const CountryDatabase> RunControl::countryDatabase() {
    // The database the settings name, else the first found in the usual
    // places; opened again only when that changes.
    const std::string& named = m_settings()->geoDatabase;
    const std::string file = named.empty() ? findCountryDatabase(dataFolder()) : named;
    if (file == m_countryFile)
        return m_countries;
    m_countryFile = file;
    m_countries.reset();
    if (file.empty())
        return nullptr;
    CountryDatabase::Opening opening = CountryDatabase::open(file);
    if (!opening.database) {
        // The rows are checked all the same, without their countries.
        m_window->showNote(QString::fromStdString(opening.error));
        m_countryFile.clear(); // tried again at the next run
        return nullptr;
    }
    m_countries = std::move(opening.database);
    return m_countries;
}

void RunControl::startRun(std::vector<RowId> rowIds, bool showResults) {
    reserveRun();
    startReservedRun(std::move(rowIds), showResults);
}

void RunControl::requestStop() {
    ++m_stopRequests;
    m_stop->request();
}

void RunControl::showBusyCursor() {
    if (m_busyCursor)
        return;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    m_busyCursor = true;
}

void RunControl::rowsDeleted(std::span<const RowId> ids) {
    for (auto& [id, run] : m_runs)
        run.queue->forgetRows(ids);
}

void RunControl::rowsMayBeGone() {
    for (auto& [id, run] : m_runs)
        run.queue->forgetRowsWhere(
            [this](RowId row) { return !m_window->rowCaption(row).has_value(); });
}

void RunControl::rowEntryChanged(RowId id, const ProxyEntry& entry) {
    for (auto& [runId, run] : m_runs)
        run.queue->replaceEntry(id, entry);
}

void RunControl::countResult(RowStatus status) {
    if (status == RowStatus::Success)
        ++m_successes;
    else if (status == RowStatus::Failed)
        ++m_failures;
}

void RunControl::rowsDone(Run& run, std::size_t count) {
    run.finishedRows += count;
    m_rowsFinished += count;
}

void RunControl::showProgress() {
    RunProgress progress;
    progress.finished = m_rowsFinished;
    progress.queued = m_rowsQueued;
    progress.successes = m_successes;
    progress.failures = m_failures;
    if (const qint64 elapsedMs = m_busySince.isValid() ? m_busySince.elapsed() : 0; elapsedMs > 0)
        progress.rowsPerSecond = 1000.0 * static_cast<double>(m_rowsFinished) / elapsedMs;
    m_window->showProgress(progress);
}

void RunControl::showBatches() {
    for (auto& [id, run] : m_runs)
        showBatch(run);
    showProgress();
}

void RunControl::showBatch(Run& run) {
    RunReport::Batch batch = run.report->takeBatch();
    const std::size_t skipped = run.queue->skippedRows();
    std::size_t finished = skipped - run.skippedRows;
    run.skippedRows = skipped;
    for (const std::string& note : batch.notes)
        m_window->showNote(QString::fromStdString(note));
    if (batch.events.empty()) {
        rowsDone(run, finished);
        return;
    }
    const auto started = std::chrono::steady_clock::now();

    std::vector<RowUpdate> updates;
    updates.reserve(batch.events.size());
    const RowId* lastStarted = nullptr;
    for (RunReport::Event& event : batch.events) {
        if (event.finished) {
            ++finished;
            // Counted as it comes, before the result moves on to the list; a
            // row deleted while its probe ran counts nowhere.
            if (const std::optional<std::size_t> source = m_window->rowSource(event.id))
                m_tally.add(event.outcome.status, event.outcome.error,
                            event.outcome.facts ? &*event.outcome.facts : nullptr, *source);
            updates.push_back({event.id, event.outcome.status, std::move(event.outcome.error),
                               false, std::move(event.outcome.facts)});
        } else {
            // The check has started: the row shows "Not Checked" without error
            // until its result comes, in this batch or a later one.
            updates.push_back({event.id, RowStatus::NotChecked, {}});
            lastStarted = &event.id;
        }
    }
    // One row after another: the status bar names the row being checked.
    if (lastStarted && run.check->sequential())
        if (std::optional<std::string> caption = m_window->rowCaption(*lastStarted))
            m_window->setStatusText(QStringLiteral("Checking ") + QString::fromStdString(*caption) +
                                    QStringLiteral("..."));
    try {
        m_window->setRowResults(updates);
    } catch (const std::exception&) {
        // As a row's failed step: the rows stay as far as they got, the run
        // goes on.
        updates.clear();
    }
    rowsDone(run, finished);
    for (std::size_t i = 0; i < updates.size(); ++i) {
        const RunReport::Event& event = batch.events[i];
        // A row deleted while its probe ran is not counted and gets no viewer.
        if (!event.finished || !updates[i].present)
            continue;
        countResult(event.outcome.status);
        if (run.showResults && event.outcome.status == RowStatus::Success) {
            auto* viewer = new ResultViewer;
            viewer->setText(QString::fromStdString(event.page));
            viewer->show();
        }
    }

    const auto took = std::chrono::steady_clock::now() - started;
    ++m_batchTimes.count;
    m_batchTimes.events += batch.events.size();
    m_batchTimes.total += took;
    if (took > m_batchTimes.longest)
        m_batchTimes.longest = took;
}

void RunControl::runEnded(RunId id) {
    auto found = m_runs.find(id);
    if (found == m_runs.end())
        return;
    Run& run = found->second;
    // Every row of the run has reported by now; its threads are ending.
    run.check->wait();
    showBatch(run);
    QApplication::beep();
    finishRun(run);
    m_runs.erase(found);
}

void RunControl::finishRun(Run& run) {
    // Rows passed over after a stop are through as well.
    if (run.finishedRows < run.queuedRows)
        rowsDone(run, run.queuedRows - run.finishedRows);
    // The bar full and the final counts, which stay behind the idle window.
    showProgress();
    if (m_activeRuns > 0)
        --m_activeRuns;
    // Another run still going keeps the window busy: a "Check" that ends must
    // not turn the "STOP" of a whole-list run back into "Start".
    if (m_activeRuns == 0)
        showIdle();
}

void RunControl::showIdle() {
    m_batchTimer->stop();
    if (m_busySince.isValid()) {
        RunProgress progress;
        progress.finished = m_rowsFinished;
        progress.queued = m_rowsQueued;
        progress.successes = m_successes;
        progress.failures = m_failures;
        m_window->keepRunTally(std::make_shared<const RunTally>(std::move(m_tally)));
        m_window->showRunEnd(progress, std::chrono::milliseconds(m_busySince.elapsed()));
    }
    m_tally = RunTally();
    m_rowsQueued = 0;
    m_rowsFinished = 0;
    m_successes = 0;
    m_failures = 0;
    m_busySince.invalidate();
    m_window->showIdle();
    if (m_busyCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
}

} // namespace sievegate
