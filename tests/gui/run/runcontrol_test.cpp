// The run control and the checking thread over a window of the test's own,
// for what the main window can't be made to do: fail in a step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <map>
#include <stdexcept>
#include <vector>

#include "engine/settings/settingsvalues.h"
#include "gui/main/mainwindow.h"
#include "gui/run/checkingthread.h"
#include "gui/run/runcontrol.h"
#include "gui/run/runwindow.h"
#include "tests/gui/support/waitfor.h"

namespace sievegate {

using testsupport::waitFor;

namespace {

// Rows by identity, and a status bar that can be made to fail.
class TestRunWindow : public RunWindow {
public:
    std::map<RowId, std::string> captions;
    bool statusFails = false;
    int idleCount = 0;
    // Failures shown, and whether the window was idle (no run left) then.
    std::vector<std::string> failures;
    std::vector<bool> idleAtFailure;
    // When set, failures go on to this main window's "ERROR" box.
    MainWindow* failureWindow = nullptr;
    const RunControl* control = nullptr;

    void setStatusText(const QString&) override {
        if (statusFails)
            throw std::runtime_error("status bar broke");
    }
    void showNote(const QString&) override {}
    std::optional<std::string> rowCaption(RowId id) const override {
        auto found = captions.find(id);
        if (found == captions.end())
            return std::nullopt;
        return found->second;
    }
    void forEachCaption(const std::vector<RowId>& ids,
                        const std::function<void(RowId, const std::string*)>& take) const override {
        for (RowId id : ids) {
            auto found = captions.find(id);
            take(id, found == captions.end() ? nullptr : &found->second);
        }
    }
    bool setRowResult(RowId id, RowStatus, std::string) override { return captions.count(id) != 0; }
    void setRowResults(std::vector<RowUpdate>& updates) override {
        for (RowUpdate& update : updates)
            update.present = captions.count(update.id) != 0;
    }
    void showProgress(const RunProgress&) override {}
    void showIdle() override { ++idleCount; }
    void showRunFailure(const QString& message) override {
        failures.push_back(message.toStdString());
        idleAtFailure.push_back(control && control->activeRuns() == 0);
        if (failureWindow)
            failureWindow->showRunFailure(message);
    }
};

void useMultiThread(bool multiThread) {
    SettingsValues settings;
    settings.MultiThread = multiThread;
    ReplaceSettings(settings);
}

bool allThreadsFreed() {
    return waitFor([] { return CheckingThread::liveThreads() == 0; }, 60000);
}

} // namespace

TEST(RunControlTest, AFailureOutsideTheRowsIsReportedAndTheWindowReturnsToIdle) {
    useMultiThread(true); // the one status step comes before any row

    auto window = std::make_unique<TestRunWindow>();
    TestRunWindow& shown = *window;
    shown.statusFails = true;
    RunControl control(std::move(window));
    shown.control = &control;

    control.startRun({}, false);
    ASSERT_TRUE(allThreadsFreed());
    EXPECT_EQ(shown.failures, std::vector<std::string>{"status bar broke"});
    // The window is idle again before the failure is shown.
    EXPECT_EQ(shown.idleAtFailure, std::vector<bool>{true});
    EXPECT_EQ(shown.idleCount, 1);
    EXPECT_EQ(control.activeRuns(), 0u);
}

TEST(RunControlTest, ARunFailureShowsTheMainWindowsErrorBox) {
    useMultiThread(true);
    MainWindow mainWindow;

    auto window = std::make_unique<TestRunWindow>();
    window->statusFails = true;
    window->failureWindow = &mainWindow;
    RunControl control(std::move(window));

    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is modal: read it and close it from inside its own loop.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        }
    });
    closer.start(20);
    control.startRun({}, false);
    ASSERT_TRUE(allThreadsFreed());
    EXPECT_EQ(title, "ERROR");
    EXPECT_EQ(text, "status bar broke");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(RunControlTest, RowsGoneBeforeTheirTurnAreSkipped) {
    useMultiThread(false);

    // Neither row exists any more: nothing is probed and the run ends normally.
    auto window = std::make_unique<TestRunWindow>();
    TestRunWindow& shown = *window;
    RunControl control(std::move(window));
    control.startRun({1, 2}, false);
    ASSERT_TRUE(allThreadsFreed());
    EXPECT_TRUE(shown.failures.empty());
    EXPECT_EQ(shown.idleCount, 1);
    EXPECT_EQ(control.activeRuns(), 0u);
    EXPECT_EQ(control.rowsQueued(), 0u);
}

} // namespace sievegate
