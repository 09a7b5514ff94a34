// The run control over a window of the test's own, for what the main window
// can't be made to do: fail to start a run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/settings/settingsvalues.h"
#include "gui/main/mainwindow.h"
#include "gui/run/runcontrol.h"
#include "gui/run/runwindow.h"
#include "tests/gui/support/waitfor.h"

namespace sievegate {

using testsupport::waitFor;

namespace {

// Rows by identity.
class TestRunWindow : public RunWindow {
public:
    std::map<RowId, std::string> captions;
    int idleCount = 0;
    // Failures shown, and whether the window was idle (no run left) then.
    std::vector<std::string> failures;
    std::vector<bool> idleAtFailure;
    // When set, failures go on to this main window's "ERROR" box.
    MainWindow* failureWindow = nullptr;
    const RunControl* control = nullptr;

    void setStatusText(const QString&) override {}
    void showNote(const QString&) override {}
    std::optional<std::string> rowCaption(RowId id) const override {
        auto found = captions.find(id);
        if (found == captions.end())
            return std::nullopt;
        return found->second;
    }
    std::vector<RunRow> runRows(const std::vector<RowId>& ids, std::vector<RunRow>) const override {
        std::vector<RunRow> rows;
        for (RowId id : ids)
            if (auto found = captions.find(id); found != captions.end())
                rows.push_back({id, ProxyEntry::fromCaption(found->second)});
        return rows;
    }
    void setRowResults(std::vector<RowUpdate>& updates) override {
        for (RowUpdate& update : updates)
            update.present = captions.count(update.id) != 0;
    }
    void showProgress(const RunProgress&) override {}
    void showRunEnd(const RunProgress&, std::chrono::milliseconds) override {}
    void showIdle() override { ++idleCount; }
    void showRunFailure(const QString& message) override {
        failures.push_back(message.toStdString());
        idleAtFailure.push_back(control && control->activeRuns() == 0);
        if (failureWindow)
            failureWindow->showRunFailure(message);
    }
};

SettingsSource modeSettings(bool multiThread) {
    SettingsValues settings;
    settings.multiThread = multiThread;
    auto snapshot = std::make_shared<const SettingsValues>(settings);
    return [snapshot] { return snapshot; };
}

// Settings that can't be read: the run can't start.
std::shared_ptr<const SettingsValues> unreadableSettings() {
    throw std::runtime_error("settings unreadable");
}

bool idleAgain(const RunControl& control) {
    return waitFor([&] { return control.activeRuns() == 0; }, 60000);
}

} // namespace

TEST(RunControlTest, ARunThatCannotStartIsReportedAndTheWindowReturnsToIdle) {
    auto window = std::make_unique<TestRunWindow>();
    TestRunWindow& shown = *window;
    shown.captions = {{1, "http://192.0.2.7:3128"}};
    RunControl control(std::move(window), unreadableSettings);
    shown.control = &control;

    control.startRun({1}, false);
    EXPECT_EQ(shown.failures, std::vector<std::string>{"settings unreadable"});
    // The window is idle again before the failure is shown.
    EXPECT_EQ(shown.idleAtFailure, std::vector<bool>{true});
    EXPECT_EQ(shown.idleCount, 1);
    EXPECT_EQ(control.activeRuns(), 0u);
}

TEST(RunControlTest, ARunFailureShowsTheMainWindowsErrorBox) {
    MainWindow mainWindow;

    auto window = std::make_unique<TestRunWindow>();
    window->failureWindow = &mainWindow;
    RunControl control(std::move(window), unreadableSettings);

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
    EXPECT_EQ(title, "ERROR");
    EXPECT_EQ(text, "settings unreadable");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(RunControlTest, RowsGoneBeforeTheirTurnAreSkipped) {
    // Neither row exists any more: nothing is probed and the run ends normally.
    auto window = std::make_unique<TestRunWindow>();
    TestRunWindow& shown = *window;
    RunControl control(std::move(window), modeSettings(false));
    control.startRun({1, 2}, false);
    ASSERT_TRUE(idleAgain(control));
    EXPECT_TRUE(shown.failures.empty());
    EXPECT_EQ(shown.idleCount, 1);
    EXPECT_EQ(control.activeRuns(), 0u);
    EXPECT_EQ(control.rowsQueued(), 0u);
}

} // namespace sievegate
