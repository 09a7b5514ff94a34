// Starting and stopping check runs from the main window.
#include "gui/main/mainwindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/run/checkrun.h"
#include "gui/main/imagelist.h"
#include "gui/main/proxylistmodel.h"
#include "gui/run/runcontrol.h"
#include "gui/run/runwindow.h"

namespace sievegate {

namespace {

const QString captionStart = QStringLiteral("Start");
const QString captionStop = QStringLiteral("STOP");
const QString captionStopping = QStringLiteral("STOPPING");

} // namespace

// What the runs change in the main window: rows found by identity, the status
// panel, a progress bar at the right of the status bar, the Start button.
class MainWindow::RunView : public RunWindow {
public:
    explicit RunView(MainWindow& window) : m_window(window) {}

    void setStatusText(const QString& text) override {
        m_window.setStatusText(text);
        // The text is always current; only the painting of the status bar is
        // held to once every 50 ms. A sequential run names a new row thousands
        // of times a second, and each new text makes the status bar repaint
        // all of itself, the progress bar included, which costs far more than
        // the step itself.
        QStatusBar* bar = m_window.statusBar();
        if (m_statusHeld)
            return;
        if (m_statusTimer.isValid() && m_statusTimer.elapsed() < 50) {
            m_statusHeld = true;
            bar->setUpdatesEnabled(false);
            QTimer::singleShot(50, bar, [this, bar] {
                m_statusHeld = false;
                m_statusTimer.start();
                bar->setUpdatesEnabled(true); // repaints it as it is now
            });
            return;
        }
        m_statusTimer.start();
    }

    std::optional<std::string> rowCaption(RowId id) const override {
        const ProxyList& list = m_window.model()->list();
        if (std::optional<std::size_t> position = list.positionOf(id))
            return list.at(*position).caption;
        return std::nullopt;
    }

    bool setRowResult(RowId id, RowStatus status, std::string error) override {
        ProxyListModel* model = m_window.model();
        std::optional<std::size_t> position = model->list().positionOf(id);
        if (!position)
            return false;
        model->setResult(*position, status, std::move(error));
        return true;
    }

    void showProgress(std::size_t finished, std::size_t queued) override {
        m_finished = finished;
        m_queued = queued;
        if (queued == 0) {
            if (m_progress)
                m_progress->hide();
            return;
        }
        // Drawn at most every 50 ms: rows may finish thousands of times a second.
        if (!m_progressTimer.isValid() || m_progressTimer.elapsed() >= 50) {
            drawProgress();
        } else if (!m_progressPending) {
            m_progressPending = true;
            QTimer::singleShot(50, m_window.statusBar(), [this] {
                m_progressPending = false;
                if (m_queued > 0)
                    drawProgress();
            });
        }
    }

    void showIdle() override {
        m_window.setStatusText(QString());
        m_window.m_startButton->setEnabled(true);
        m_window.m_startButton->setText(captionStart);
        m_window.m_startButton->setIcon(imagelist::icon(imagelist::ImageNextArrow));
        showProgress(0, 0);
    }

    void showRunFailure(const QString& message) override { m_window.showRunFailure(message); }

private:
    void drawProgress() {
        m_progressTimer.start();
        const std::size_t finished = m_finished;
        const std::size_t queued = m_queued;
        if (!m_progress) {
            m_progress = new QProgressBar(m_window.statusBar());
            m_progress->setObjectName(QStringLiteral("runProgress"));
            m_progress->setMaximumWidth(160);
            m_progress->setMaximumHeight(m_window.statusBar()->height() - 4);
            m_progress->setTextVisible(true);
            m_window.statusBar()->addPermanentWidget(m_progress);
        }
        // A progress bar counts in int: large counts are scaled down together.
        int shift = 0;
        while ((queued >> shift) > 0x7fffffffu)
            ++shift;
        m_progress->setRange(0, static_cast<int>(queued >> shift));
        m_progress->setValue(static_cast<int>(finished >> shift));
        m_progress->setFormat(QStringLiteral("%1 / %2").arg(finished).arg(queued));
        m_progress->show();
    }

    MainWindow& m_window;
    QProgressBar* m_progress = nullptr;
    std::size_t m_finished = 0;
    std::size_t m_queued = 0;
    QElapsedTimer m_progressTimer;
    bool m_progressPending = false;
    QElapsedTimer m_statusTimer;
    bool m_statusHeld = false;
};

RunControl* MainWindow::runControl() {
    if (!m_runControl)
        m_runControl = new RunControl(std::make_unique<RunView>(*this), this);
    return m_runControl;
}

void MainWindow::startOrStop() {
    // The caption is the state of the button.
    if (m_startButton->text() != captionStart) {
        StopRequested = true;
        m_startButton->setText(captionStopping);
        m_startButton->setEnabled(false);
        return;
    }

    RunControl* control = runControl();
    control->showBusyCursor();
    StopRequested = false;
    m_startButton->setText(captionStop);
    m_startButton->setIcon(QIcon());
    // Counted before events run, so a run that ends meanwhile leaves "STOP".
    control->reserveRun();
    // The new caption and cursor show before the queue is built.
    QCoreApplication::processEvents();

    // Every row as it is now, whatever its status; rows added later are not
    // part of this run.
    control->startReservedRun(model()->list().allIds(), false);
}

void MainWindow::checkSelectedRows(bool showResults) {
    const std::vector<std::size_t> positions = selectedPositions();
    if (positions.empty()) {
        startOrStop();
        return;
    }
    const ProxyList& list = model()->list();
    std::vector<RowId> rowIds;
    rowIds.reserve(positions.size());
    for (std::size_t position : positions)
        rowIds.push_back(list.at(position).id);
    StopRequested = false;
    runControl()->startRun(std::move(rowIds), showResults);
}

void MainWindow::checkSelected() {
    checkSelectedRows(false);
}

void MainWindow::showSelectedResults() {
    checkSelectedRows(true);
}

void MainWindow::showRunFailure(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ERROR"), message, QMessageBox::Ok, this);
    box.exec();
}

} // namespace sievegate
