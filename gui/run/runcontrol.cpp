#include "gui/run/runcontrol.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include "gui/run/checkingthread.h"
#include "gui/run/resultviewer.h"
#include "gui/run/runwindow.h"

namespace sievegate {

RunControl::RunControl(std::unique_ptr<RunWindow> window, QObject* parent)
    : QObject(parent), m_window(std::move(window)) {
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
    for (auto& [id, run] : m_runs)
        if (run.thread)
            run.thread->detachSteps();
    m_runs.clear();
}

void RunControl::reserveRun() {
    ++m_activeRuns;
}

void RunControl::startReservedRun(std::vector<RowId> rowIds, bool showResults) {
    const RunId id = m_nextRun++;
    const std::size_t queued = rowIds.size();
    CheckingThread* thread = nullptr;
    try {
        // No parent: a thread object must outlive its thread, even when the
        // window goes first. It frees itself when its work has ended.
        thread = new CheckingThread(*this, id, std::move(rowIds));
        Run& run = m_runs[id];
        run.thread = thread;
        run.showResults = showResults;
        run.queuedRows = queued;
        m_rowsQueued += queued;
        m_window->showProgress(m_rowsFinished, m_rowsQueued);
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

void RunControl::rowsDone(Run& run, std::size_t count) {
    run.finishedRows += count;
    m_rowsFinished += count;
    m_window->showProgress(m_rowsFinished, m_rowsQueued);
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

void RunControl::ShowMultiThreadStatus(RunId run) {
    m_runs.at(run).multiThreadMode = true;
    m_window->setStatusText(QStringLiteral("Checking (Multi-Thread)..."));
}

void RunControl::ShowParallelChecksLowered(RunId, const std::string& note) {
    m_window->setStatusText(QString::fromStdString(note));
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
    record.finished = true;
    QApplication::beep();
    finishRun(record);
}

void RunControl::runEnded(RunId run, const std::optional<std::string>& failure) {
    // A run whose RunFinished did not come (a failure outside its rows) still
    // counts: the window becomes idle before the failure is shown.
    if (auto found = m_runs.find(run); found != m_runs.end()) {
        if (!found->second.finished)
            finishRun(found->second);
        m_runs.erase(found);
    }
    if (failure)
        m_window->showRunFailure(QString::fromStdString(*failure));
}

void RunControl::finishRun(Run& run) {
    // Rows passed over after a stop, or left by a failure, are through as well.
    if (run.finishedRows < run.queuedRows)
        rowsDone(run, run.queuedRows - run.finishedRows);
    if (m_activeRuns > 0)
        --m_activeRuns;
    // Another run still going keeps the window busy: a "Check" that ends must
    // not turn the "STOP" of a whole-list run back into "Start".
    if (m_activeRuns == 0)
        showIdle();
}

void RunControl::showIdle() {
    m_rowsQueued = 0;
    m_rowsFinished = 0;
    m_window->showIdle();
    if (m_busyCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
}

} // namespace sievegate
