// Starting and stopping check runs from the main window.
#include "gui/main/mainwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/main/imagelist.h"
#include "gui/main/proxylistmodel.h"
#include "engine/run/checkrun.h"
#include "gui/run/runcontrol.h"
#include "gui/run/runwindow.h"
#include "gui/run/checkingthread.h"

namespace {

const QString captionStart = QStringLiteral("Start");
const QString captionStop = QStringLiteral("STOP");
const QString captionStopping = QStringLiteral("STOPPING");

// What the runs change in the main window: rows found by identity, the status
// panel, a progress bar at the right of the status bar, the Start button.
class MainWindowRunWindow : public RunWindow {
public:
    explicit MainWindowRunWindow(MainWindow& form) : m_form(form) {}

    void setStatusText(const QString& text) override {
        m_form.setStatusText(text);
        // The text is always current; only the painting of the status bar is
        // held to once every 50 ms. A sequential run names a new row thousands
        // of times a second, and each new text makes the status bar repaint
        // all of itself, the progress bar included, which costs far more than
        // the step itself.
        QStatusBar* bar = m_form.StatusBar1;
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

    std::optional<std::string> rowCaption(sievegate::RowId id) const override {
        const sievegate::ProxyList& list = m_form.model()->list();
        if (std::optional<std::size_t> position = list.positionOf(id))
            return list.at(*position).caption;
        return std::nullopt;
    }

    bool setRowResult(sievegate::RowId id, sievegate::RowStatus status,
                      std::string error) override {
        ProxyListModel* model = m_form.model();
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
            QTimer::singleShot(50, m_form.StatusBar1, [this] {
                m_progressPending = false;
                if (m_queued > 0)
                    drawProgress();
            });
        }
    }

    void drawProgress() {
        m_progressTimer.start();
        const std::size_t finished = m_finished;
        const std::size_t queued = m_queued;
        if (!m_progress) {
            m_progress = new QProgressBar(m_form.StatusBar1);
            m_progress->setObjectName(QStringLiteral("RunProgress"));
            m_progress->setMaximumWidth(160);
            m_progress->setMaximumHeight(m_form.StatusBar1->height() - 4);
            m_progress->setTextVisible(true);
            m_form.StatusBar1->addPermanentWidget(m_progress);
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

    void showIdle() override {
        m_form.setStatusText(QString());
        m_form.ButtonStart->setEnabled(true);
        m_form.ButtonStart->setText(captionStart);
        m_form.ButtonStart->setIcon(imagelist::Icon(imagelist::ImageNextArrow));
        showProgress(0, 0);
    }

private:
    MainWindow& m_form;
    QProgressBar* m_progress = nullptr;
    std::size_t m_finished = 0;
    std::size_t m_queued = 0;
    QElapsedTimer m_progressTimer;
    bool m_progressPending = false;
    QElapsedTimer m_statusTimer;
    bool m_statusHeld = false;
};

// The termination handler of a run, as long as the window exists.
std::function<void(CheckingThread*)> terminationHandler(MainWindow* form) {
    return [form = QPointer<MainWindow>(form)](CheckingThread* Sender) {
        if (form)
            form->MyThreadTerminate(Sender);
    };
}

} // namespace

RunControl* MainWindow::runControl() {
    if (!m_runControl)
        m_runControl = new RunControl(std::make_unique<MainWindowRunWindow>(*this), this);
    return m_runControl;
}

void MainWindow::ButtonStartClick() {
    // The caption is the state of the button.
    if (ButtonStart->text() != captionStart) {
        sievegate::StopRequested = true;
        ButtonStart->setText(captionStopping);
        ButtonStart->setEnabled(false);
        return;
    }

    RunControl* control = runControl();
    control->showBusyCursor();
    sievegate::StopRequested = false;
    ButtonStart->setText(captionStop);
    ButtonStart->setIcon(QIcon());
    // Counted before events run, so a run that ends meanwhile leaves "STOP".
    control->reserveRun();
    // The new caption and cursor show before the queue is built.
    QCoreApplication::processEvents();

    // Every row as it is now, whatever its status; rows added later are not
    // part of this run.
    control->startReservedRun(model()->list().allIds(), false, terminationHandler(this));
}

void MainWindow::checkSelectedRows(bool showResults) {
    const std::vector<std::size_t> positions = selectedPositions();
    if (positions.empty()) {
        ButtonStartClick();
        return;
    }
    const sievegate::ProxyList& list = model()->list();
    std::vector<sievegate::RowId> rowIds;
    rowIds.reserve(positions.size());
    for (std::size_t position : positions)
        rowIds.push_back(list.at(position).id);
    sievegate::StopRequested = false;
    runControl()->startRun(std::move(rowIds), showResults, terminationHandler(this));
}

void MainWindow::CheckSelected1Click() {
    checkSelectedRows(false);
}

void MainWindow::ShowResult1Click() {
    checkSelectedRows(true);
}

void MainWindow::MyThreadTerminate(CheckingThread* Sender) {
    // The run's count is already released (RunControl), so the window is idle
    // again if this was the last run.
    if (!Sender->failure())
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ERROR"),
                    QString::fromStdString(*Sender->failure()), QMessageBox::Ok, this);
    box.exec();
}
