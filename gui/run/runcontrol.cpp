#include "gui/run/runcontrol.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <exception>
#include <utility>

#include "gui/run/checkingthread.h"
#include "gui/run/resultviewer.h"
#include "gui/run/runrowqueue.h"
#include "gui/run/runwindow.h"

namespace sievegate {

RunControl::RunControl(std::unique_ptr<RunWindow> window, QObject* parent)
    : QObject(parent), m_window(std::move(window)) {
    m_batchTimer = new QTimer(this);
    m_batchTimer->setInterval(batchInterval);
    connect(m_batchTimer, &QTimer::timeout, this, &RunControl::showBatches);
    // Closing the main window quits the program without waiting for runs:
    // from then on their steps leave the window alone, and the process ends
    // once the event loop has returned, with the workers still going.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &RunControl::detachRuns);
}

RunControl::~RunControl() {
    // The runs still going skip their steps from now on; only the cursor is
    // the application's and is put back here.
    detachRuns();
    if (m_busyCursor)
        QGuiApplication::restoreOverrideCursor();
}

void RunControl::detachRuns() {
    for (auto& [id, run] : m_runs) {
        if (run.thread)
            run.thread->detachSteps();
        if (run.rowQueue)
            run.rowQueue->close();
    }
    m_runs.clear();
}

void RunControl::reserveRun() {
    if (m_activeRuns++ == 0) {
        m_busySince.start();
        m_batchTimer->start();
    }
}

void RunControl::startReservedRun(std::vector<RowId> rowIds, bool showResults) {
    const RunId id = m_nextRun++;
    const std::size_t queued = rowIds.size();
    CheckingThread* thread = nullptr;
    try {
        Run& run = m_runs[id];
        run.showResults = showResults;
        run.queuedRows = queued;
        run.rowIds = rowIds;
        // No parent: a thread object must outlive its thread, even when the
        // window goes first. It frees itself when its work has ended.
        thread = new CheckingThread(*this, id, std::move(rowIds));
        run.thread = thread;
        m_rowsQueued += queued;
        showProgress();
        thread->start();
    } catch (...) {
        if (m_runs.erase(id))
            m_rowsQueued -= queued;
        delete thread;
        if (--m_activeRuns == 0)
            showIdle();
        throw;
    }
}

void RunControl::startRun(std::vector<RowId> rowIds, bool showResults) {
    reserveRun();
    startReservedRun(std::move(rowIds), showResults);
}

void RunControl::showBusyCursor() {
    if (m_busyCursor)
        return;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    m_busyCursor = true;
}

void RunControl::rowsDeleted(std::span<const RowId> ids) {
    for (auto& [id, run] : m_runs)
        if (run.rowQueue)
            run.rowQueue->forgetRows(ids);
}

void RunControl::rowsMayBeGone() {
    for (auto& [id, run] : m_runs)
        if (run.rowQueue)
            run.rowQueue->forgetRowsWhere(
                [this](RowId row) { return !m_window->rowCaption(row).has_value(); });
}

void RunControl::rowCaptionChanged(RowId id, const std::string& caption) {
    for (auto& [runId, run] : m_runs)
        if (run.rowQueue)
            run.rowQueue->setCaption(id, caption);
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
    if (!run.rowQueue)
        return;
    RunRowQueue::Batch batch = run.rowQueue->takeBatch();
    if (batch.events.empty() && batch.skipped == 0)
        return;
    const auto started = std::chrono::steady_clock::now();

    std::vector<RowUpdate> updates;
    updates.reserve(batch.events.size());
    std::size_t finished = batch.skipped;
    for (RunRowQueue::Event& event : batch.events) {
        if (event.finished) {
            ++finished;
            updates.push_back({event.id, event.outcome.status, std::move(event.outcome.error)});
        } else {
            // The probe has started: the row shows "Not Checked" without error
            // until its result comes, in this batch or a later one.
            updates.push_back({event.id, RowStatus::NotChecked, {}});
        }
    }
    try {
        m_window->setRowResults(updates);
    } catch (const std::exception&) {
        // As a row's failed step: the rows stay as far as they got, the run
        // goes on.
        updates.clear();
    }
    rowsDone(run, finished);
    for (std::size_t i = 0; i < updates.size(); ++i) {
        const RunRowQueue::Event& event = batch.events[i];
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

void RunControl::ShowCheckingRow(RunId, RowId id) {
    if (std::optional<std::string> entry = m_window->rowCaption(id))
        m_window->setStatusText(QStringLiteral("Checking ") + QString::fromStdString(*entry) +
                                QStringLiteral("..."));
}

void RunControl::WaitForMainThread(RunId run) {
    // Sequential mode: one row is through, whether checked, stopped or gone.
    rowsDone(m_runs.at(run), 1);
}

std::shared_ptr<RunRowQueue> RunControl::ShowMultiThreadStatus(RunId run) {
    Run& record = m_runs.at(run);
    record.multiThreadMode = true;
    m_window->setStatusText(QStringLiteral("Checking (Multi-Thread)..."));
    // The captions as they are now; rows deleted or edited from now on are
    // passed on to the queue (rowsDeleted, rowCaptionChanged).
    auto queue = std::make_shared<RunRowQueue>(record.showResults, record.rowIds.size());
    m_window->forEachCaption(
        record.rowIds, [&](RowId id, const std::string* caption) { queue->addRow(id, caption); });
    record.rowIds = {};
    record.rowQueue = queue;
    return queue;
}

void RunControl::ShowParallelChecksLowered(RunId, const std::string& note) {
    m_window->showNote(QString::fromStdString(note));
}

std::optional<std::string> RunControl::ResetRowStatus(RunId run, RowId id) {
    std::optional<std::string> caption = m_window->rowCaption(id);
    if (!caption) {
        Run& record = m_runs.at(run);
        if (record.multiThreadMode)
            rowsDone(record, 1);
        return std::nullopt;
    }
    m_window->setRowResult(id, RowStatus::NotChecked, {});
    return caption;
}

void RunControl::ShowRowResult(RunId run, RowId id, const RowOutcome& outcome,
                               const std::string& page) {
    Run& record = m_runs.at(run);
    const bool present = m_window->setRowResult(id, outcome.status, outcome.error);
    if (present)
        countResult(outcome.status);
    if (record.multiThreadMode)
        rowsDone(record, 1);
    // A row deleted while its probe ran gets no viewer either.
    if (present && record.showResults && outcome.status == RowStatus::Success) {
        auto* viewer = new ResultViewer;
        viewer->setText(QString::fromStdString(page));
        viewer->show();
    }
}

void RunControl::RunFinished(RunId run) {
    Run& record = m_runs.at(run);
    // Every probe of the run has left its result by now.
    showBatch(record);
    record.finished = true;
    QApplication::beep();
    finishRun(record);
}

void RunControl::runEnded(RunId run, const std::optional<std::string>& failure) {
    // A run whose RunFinished did not come (a failure outside its rows) still
    // counts: the window becomes idle before the failure is shown.
    if (auto found = m_runs.find(run); found != m_runs.end()) {
        if (!found->second.finished) {
            showBatch(found->second);
            finishRun(found->second);
        }
        m_runs.erase(found);
    }
    if (failure)
        m_window->showRunFailure(QString::fromStdString(*failure));
}

void RunControl::finishRun(Run& run) {
    // Rows passed over after a stop, or left by a failure, are through as well.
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
