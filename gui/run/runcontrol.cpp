#include "gui/run/runcontrol.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include "gui/run/resultviewer.h"
#include "gui/run/runwindow.h"
#include "gui/run/checkingthread.h"

using sievegate::RowId;

RunControl::RunControl(std::unique_ptr<RunWindow> window, QObject* parent)
    : QObject(parent), m_window(std::move(window)) {
    // Closing the main window quits the program without waiting for runs:
    // from then on their steps leave the window alone, and the process ends
    // once the event loop has returned, with the workers still going.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { m_closing = true; });
}

RunControl::~RunControl() {
    // The runs still going see this control gone and skip their steps; only the
    // cursor is the application's and is put back here.
    if (m_busyCursor)
        QGuiApplication::restoreOverrideCursor();
}

void RunControl::reserveRun() {
    ++m_activeRuns;
}

CheckingThread* RunControl::startReservedRun(std::vector<RowId> rowIds, bool ShowResult,
                                               std::function<void(CheckingThread*)> onTerminate) {
    CheckingThread* thread = nullptr;
    try {
        // No parent: a thread object must outlive its thread, even when the
        // window goes first. It frees itself when its work has ended.
        thread = new CheckingThread(*this);
        thread->rowIds = std::move(rowIds);
        thread->ShowResult = ShowResult;
        thread->OnTerminate = std::move(onTerminate);
        thread->queuedRows = thread->rowIds.size();
        m_rowsQueued += thread->queuedRows;
        m_window->showProgress(m_rowsFinished, m_rowsQueued);
        thread->start();
    } catch (...) {
        if (thread) {
            m_rowsQueued -= thread->queuedRows;
            delete thread;
        }
        if (--m_activeRuns == 0)
            showIdle();
        throw;
    }
    return thread;
}

CheckingThread* RunControl::startRun(std::vector<RowId> rowIds, bool ShowResult,
                                       std::function<void(CheckingThread*)> onTerminate) {
    reserveRun();
    return startReservedRun(std::move(rowIds), ShowResult, std::move(onTerminate));
}

void RunControl::showBusyCursor() {
    if (m_busyCursor)
        return;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    m_busyCursor = true;
}

void RunControl::rowsDone(CheckingThread& run, std::size_t count) {
    run.finishedRows += count;
    m_rowsFinished += count;
    m_window->showProgress(m_rowsFinished, m_rowsQueued);
}

void RunControl::ShowCheckingRow(RowId id) {
    if (std::optional<std::string> entry = m_window->rowCaption(id))
        m_window->setStatusText(QStringLiteral("Checking ") + QString::fromStdString(*entry) +
                                QStringLiteral("..."));
}

void RunControl::WaitForMainThread(CheckingThread& run) {
    // Sequential mode: one row is through, whether checked, stopped or gone.
    rowsDone(run, 1);
}

void RunControl::ShowMultiThreadStatus(CheckingThread& run) {
    run.multiThreadMode = true;
    m_window->setStatusText(QStringLiteral("Checking (Multi-Thread)..."));
}

std::optional<std::string> RunControl::ResetRowStatus(CheckingThread& run, RowId id) {
    std::optional<std::string> caption = m_window->rowCaption(id);
    if (!caption) {
        if (run.multiThreadMode)
            rowsDone(run, 1);
        return std::nullopt;
    }
    m_window->setRowResult(id, sievegate::RowStatus::NotChecked, {});
    return caption;
}

void RunControl::ShowRowResult(CheckingThread& run, RowId id,
                               const sievegate::RowOutcome& outcome, const std::string& probeResult) {
    const bool present = m_window->setRowResult(id, outcome.status, outcome.error);
    if (run.multiThreadMode)
        rowsDone(run, 1);
    // A row deleted while its probe ran gets no viewer either.
    if (present && run.ShowResult && outcome.status == sievegate::RowStatus::Success) {
        auto* viewer = new ResultViewer;
        viewer->setText(QString::fromStdString(probeResult));
        viewer->show();
    }
}

void RunControl::RunFinished(CheckingThread& run) {
    run.runFinishedDone = true;
    QApplication::beep();
    runEnded(run);
}

void RunControl::runAbandoned(CheckingThread& run) {
    run.runFinishedDone = true;
    runEnded(run);
}

void RunControl::runEnded(CheckingThread& run) {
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
