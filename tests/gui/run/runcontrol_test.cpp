// The run control and the checking thread over a window of the test's own,
// for what the main window can't be made to do: fail in a step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <map>
#include <stdexcept>

#include "gui/main/mainwindow.h"
#include "gui/run/runcontrol.h"
#include "gui/run/runwindow.h"
#include "gui/run/checkingthread.h"
#include "engine/settings/settingsvalues.h"
#include "tests/gui/run/waitfor.h"

using sievegate::testsupport::waitFor;

namespace {

// Rows by identity, and a status bar that can be made to fail.
class TestRunWindow : public RunWindow {
public:
    std::map<sievegate::RowId, std::string> captions;
    bool statusFails = false;
    int idleCount = 0;

    void setStatusText(const QString&) override {
        if (statusFails)
            throw std::runtime_error("status bar broke");
    }
    std::optional<std::string> rowCaption(sievegate::RowId id) const override {
        auto found = captions.find(id);
        if (found == captions.end())
            return std::nullopt;
        return found->second;
    }
    bool setRowResult(sievegate::RowId id, sievegate::RowStatus, std::string) override {
        return captions.count(id) != 0;
    }
    void showProgress(std::size_t, std::size_t) override {}
    void showIdle() override { ++idleCount; }
};

} // namespace

TEST(RunControlTest, AFailureOutsideTheRowsIsReportedAndTheWindowReturnsToIdle) {
    sievegate::SettingsValues settings;
    settings.MultiThread = true; // the one status step comes before any row
    sievegate::ReplaceSettings(settings);

    auto window = std::make_unique<TestRunWindow>();
    TestRunWindow& shown = *window;
    shown.statusFails = true;
    RunControl control(std::move(window));

    std::optional<std::string> reported;
    int terminated = 0;
    control.startRun({}, false, [&](CheckingThread* thread) {
        ++terminated;
        reported = thread->failure();
        // The window is idle again before the handler runs.
        EXPECT_EQ(control.activeRuns(), 0u);
    });
    ASSERT_TRUE(waitFor([&] { return CheckingThread::liveThreads() == 0; }, 60000));
    EXPECT_EQ(terminated, 1);
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(*reported, "status bar broke");
    EXPECT_EQ(shown.idleCount, 1);
}

TEST(RunControlTest, MyThreadTerminateShowsTheFailureInAnErrorBox) {
    sievegate::SettingsValues settings;
    settings.MultiThread = true;
    sievegate::ReplaceSettings(settings);
    MainWindow form;

    auto window = std::make_unique<TestRunWindow>();
    window->statusFails = true;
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
    control.startRun({}, false, [&](CheckingThread* thread) { form.MyThreadTerminate(thread); });
    ASSERT_TRUE(waitFor([&] { return CheckingThread::liveThreads() == 0; }, 60000));
    EXPECT_EQ(title, "ERROR");
    EXPECT_EQ(text, "status bar broke");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(RunControlTest, RowsGoneBeforeTheirTurnAreSkipped) {
    sievegate::SettingsValues settings;
    settings.MultiThread = false;
    sievegate::ReplaceSettings(settings);

    // Neither row exists any more: nothing is probed and the run ends normally.
    auto window = std::make_unique<TestRunWindow>();
    TestRunWindow& shown = *window;
    RunControl control(std::move(window));
    std::optional<std::string> reported = "not called";
    control.startRun({1, 2}, false,
                     [&](CheckingThread* thread) { reported = thread->failure(); });
    ASSERT_TRUE(waitFor([&] { return CheckingThread::liveThreads() == 0; }, 60000));
    EXPECT_FALSE(reported.has_value());
    EXPECT_EQ(shown.idleCount, 1);
    EXPECT_EQ(control.activeRuns(), 0u);
    EXPECT_EQ(control.rowsQueued(), 0u);
}
