// Starting and stopping check runs from the main window.
#include "gui/main/mainwindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/list/protocol.h"
#include "engine/run/runqueue.h"
#include "engine/settings/settingsvalues.h"
#include "gui/main/imagelist.h"
#include "gui/main/proxylistmodel.h"
#include "gui/main/shownrowsmodel.h"
#include "gui/pool/poollink.h"
#include "gui/run/runcontrol.h"
#include "gui/run/runwindow.h"

namespace sievegate {

namespace {

const QString captionStart = QStringLiteral("Start");
const QString captionStop = QStringLiteral("STOP");
const QString captionStopping = QStringLiteral("STOPPING");

// "850 ms", "17.2 s", "3 min 05 s", "1 h 02 min".
QString durationText(std::chrono::milliseconds took) {
    const auto ms = took.count();
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    if (ms < 60000)
        return QStringLiteral("%1 s").arg(static_cast<double>(ms) / 1000.0, 0, 'f', 1);
    const auto seconds = ms / 1000;
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s")
            .arg(seconds / 60)
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min")
        .arg(seconds / 3600)
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// What the runs change in the main window: rows found by identity, the status
// panel, a note, the counts and a progress bar at the right of the status bar,
// the Start button.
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

    void showNote(const QString& text) override {
        if (!m_note) {
            // Beside the panel rather than in it: the panel's text changes with
            // every row of a sequential run.
            m_note = new QLabel(m_window.statusBar());
            m_note->setObjectName(QStringLiteral("runNote"));
            m_window.statusBar()->addPermanentWidget(m_note);
        }
        m_note->setText(text);
        m_note->setToolTip(text);
        m_note->show();
    }

    std::optional<std::string> rowCaption(RowId id) const override {
        const ProxyList& list = m_window.model()->list();
        if (std::optional<std::size_t> position = list.positionOf(id))
            return list.at(*position).entry.caption();
        return std::nullopt;
    }

    std::vector<RunRow> runRows(const std::vector<RowId>& ids,
                                std::vector<RunRow> storage) const override {
        return runRowsOf(m_window.model()->list(), ids, std::move(storage));
    }

    std::optional<std::size_t> rowSource(RowId id) const override {
        if (!m_window.model()->list().positionOf(id))
            return std::nullopt;
        return m_window.model()->sourceOf(id);
    }

    void keepRunTally(std::shared_ptr<const RunTally> tally) override {
        m_window.m_lastRun = std::move(tally);
        m_window.m_lastRunSources = m_window.model()->sourceNames();
    }

    void setRowResults(std::vector<RowUpdate>& updates) override {
        ProxyListModel* model = m_window.model();
        std::vector<ProxyListModel::PositionedResult> results;
        results.reserve(updates.size());
        m_window.syncPoolFile();
        const Protocol defaultProtocol = protocolNamed(currentSettings()->defaultProtocol);
        for (RowUpdate& update : updates) {
            const std::optional<std::size_t> position = model->list().positionOf(update.id);
            update.present = position.has_value();
            if (position)
                m_window.m_poolLink->recordResult(model->list().at(*position).entry,
                                                  defaultProtocol, update.status, update.error,
                                                  update.facts);
            if (position)
                results.push_back(
                    {*position, update.status, update.error, std::move(update.facts)});
        }
        model->setResults(std::move(results));
    }

    void showProgress(const RunProgress& progress) override {
        // A run under way: the last one's counts are out of date.
        if (progress.queued > 0)
            m_window.showRunSummary({});
        if (progress.queued == 0) {
            if (m_progress)
                m_progress->hide();
            if (m_counts)
                m_counts->hide();
            return;
        }
        if (!m_progress) {
            QStatusBar* bar = m_window.statusBar();
            m_counts = new QLabel(bar);
            m_counts->setObjectName(QStringLiteral("runCounts"));
            bar->addPermanentWidget(m_counts);
            m_progress = new QProgressBar(bar);
            m_progress->setObjectName(QStringLiteral("runProgress"));
            m_progress->setMaximumWidth(100);
            m_progress->setMaximumHeight(bar->height() - 4);
            m_progress->setTextVisible(true);
            m_progress->setFormat(QStringLiteral("%p%"));
            bar->addPermanentWidget(m_progress);
        }
        // A progress bar counts in int: large counts are scaled down together.
        int shift = 0;
        while ((progress.queued >> shift) > 0x7fffffffu)
            ++shift;
        m_progress->setRange(0, static_cast<int>(progress.queued >> shift));
        m_progress->setValue(static_cast<int>(progress.finished >> shift));
        m_progress->show();
        const QLocale locale;
        const auto number = [&](std::size_t n) {
            return locale.toString(static_cast<qulonglong>(n));
        };
        const QString middot(QChar(0x00b7));
        m_counts->setText(QStringLiteral("%1 of %2 done %6 %3 success %6 %4 failed %6 %5 rows/s")
                              .arg(number(progress.finished), number(progress.queued),
                                   number(progress.successes), number(progress.failures),
                                   number(static_cast<std::size_t>(progress.rowsPerSecond + 0.5)),
                                   middot));
        m_counts->show();
    }

    void showRunEnd(const RunProgress& progress, std::chrono::milliseconds took) override {
        const QLocale locale;
        const auto number = [&](std::size_t n) {
            return locale.toString(static_cast<qulonglong>(n));
        };
        const QString middot(QChar(0x00b7));
        m_window.showRunSummary(QStringLiteral("Last run: %1 done %5 %2 working %5 %3 failed %5 %4")
                                    .arg(number(progress.finished), number(progress.successes),
                                         number(progress.failures), durationText(took), middot));
        // Rows that changed meanwhile are filtered and sorted by what they are now.
        m_window.m_shownRows->refresh();
        m_window.endPoolRecording();
    }

    void showIdle() override {
        m_window.setStatusText(QString());
        m_window.m_startButton->setEnabled(true);
        m_window.m_startButton->setText(captionStart);
        m_window.m_startButton->setIcon(imagelist::icon(imagelist::imageNextArrow));
        showProgress({});
        if (m_note)
            m_note->hide();
    }

    void showRunFailure(const QString& message) override { m_window.showRunFailure(message); }

private:
    MainWindow& m_window;
    QProgressBar* m_progress = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_note = nullptr;
    QElapsedTimer m_statusTimer;
    bool m_statusHeld = false;
};

RunControl* MainWindow::runControl() {
    if (m_runControl)
        return m_runControl;
    m_runControl = new RunControl(std::make_unique<RunView>(*this), currentSettings, this);
    // Runs took the entries of their rows when they started; they hear of
    // every row deleted or edited from then on.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, m_runControl,
            [this](const QModelIndex&, int first, int last) {
                const ProxyList& list = m_model->list();
                std::vector<RowId> ids;
                for (int row = first; row <= last; ++row)
                    ids.push_back(list.at(static_cast<std::size_t>(row)).id);
                m_runControl->rowsDeleted(ids);
            });
    connect(m_model, &QAbstractItemModel::modelReset, m_runControl,
            [this] { m_runControl->rowsMayBeGone(); });
    connect(m_model, &QAbstractItemModel::dataChanged, m_runControl,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (topLeft.column() != ProxyListModel::ColumnProxyServer)
                    return;
                const ProxyList& list = m_model->list();
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    const ProxyRow& changed = list.at(static_cast<std::size_t>(row));
                    m_runControl->rowEntryChanged(changed.id, changed.entry);
                }
            });
    return m_runControl;
}

void MainWindow::startOrStop() {
    // The caption is the state of the button.
    if (m_startButton->text() != captionStart) {
        runControl()->requestStop();
        m_startButton->setText(captionStopping);
        m_startButton->setEnabled(false);
        return;
    }

    // Every row as it is now, whatever its status; rows added later are not
    // part of this run.
    startStoppableRun(model()->list().allIds());
}

void MainWindow::startStoppableRun(std::vector<RowId> rowIds) {
    RunControl* control = runControl();
    if (m_startButton->text() != captionStart) {
        // A run with "STOP" is under way already: this one goes beside it, as
        // a "Check" would, and its "STOP" stops both.
        control->startRun(std::move(rowIds), false);
        return;
    }
    control->showBusyCursor();
    m_startButton->setText(captionStop);
    m_startButton->setIcon(QIcon());
    // Counted before events run, so a run that ends meanwhile leaves "STOP".
    control->reserveRun();
    // The new caption and cursor show before the queue is built.
    QCoreApplication::processEvents();
    control->startReservedRun(std::move(rowIds), false);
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
