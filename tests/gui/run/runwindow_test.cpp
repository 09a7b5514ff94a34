// Check runs driven from the main window, against loopback peers.
#include "tests/gui/run/runwindowfixture.h"

#include <QAction>
#include <QGuiApplication>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "engine/run/checkrun.h"
#include "engine/settings/settingsvalues.h"
#include "gui/main/proxylistmodel.h"
#include "gui/run/resultviewer.h"
#include "gui/run/runcontrol.h"
#include "tests/gui/support/waitfor.h"

namespace sievegate {

using testsupport::waitFor;

namespace {

const std::string success = "Success";
const std::string failed = "Failed";
const std::string notChecked = "Not Checked";

} // namespace

TEST_P(RunWindowModeTest, StartChecksEveryRowAndReturnsToIdle) {
    addRows({liveEntry(), deadEntry(), liveEntry(), liveEntry(), deadEntry()});
    // A row checked before is checked again, whatever its status.
    m_window->model()->setResult(0, RowStatus::Failed, "earlier");
    m_window->model()->setResult(1, RowStatus::Success, {});
    m_server->hold();

    startButton()->click();
    EXPECT_EQ(startButton()->text(), "STOP");
    EXPECT_TRUE(startButton()->icon().isNull());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);

    // While the first live row's probe waits: the row is "Not Checked" and the
    // status bar tells what is going on.
    ASSERT_TRUE(waitFor([&] { return m_server->requests() >= 1; }, 60000));
    ASSERT_TRUE(waitFor([&] { return statuses()[0] == notChecked; }, 60000));
    EXPECT_TRUE(error(0).empty());
    if (GetParam())
        EXPECT_EQ(m_window->statusText(), "Checking (Multi-Thread)...");
    else
        EXPECT_EQ(m_window->statusText(),
                  QString::fromStdString("Checking " + liveEntry() + "..."));
    EXPECT_TRUE(progressVisible());
    m_server->release();

    waitForIdle();
    EXPECT_EQ(statuses(), (std::vector<std::string>{success, failed, success, success, failed}));
    for (std::size_t position : {0, 2, 3})
        EXPECT_TRUE(error(position).empty());
    for (std::size_t position : {1, 4})
        EXPECT_FALSE(error(position).empty());
    EXPECT_EQ(startButton()->text(), "Start");
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_FALSE(startButton()->icon().isNull());
    EXPECT_EQ(m_window->statusText(), "");
    // Painting held back during a burst of row names comes back.
    ASSERT_TRUE(waitFor([&] { return m_window->statusBar()->updatesEnabled(); }, 5000));
    EXPECT_FALSE(progressVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(viewers().empty());
}

TEST_P(RunWindowModeTest, StopLeavesRowsNotBegunAsTheyWere) {
    const std::size_t rows = 10;
    for (std::size_t i = 0; i < rows; ++i)
        addRows({liveEntry()});
    for (std::size_t i = 0; i < rows; ++i)
        m_window->model()->setResult(i, RowStatus::Failed, "earlier");
    m_server->hold();

    startButton()->click();
    // Sequential: one probe under way; parallel: as many as the loop runs at once.
    const std::size_t underWay = GetParam() ? CheckRun::parallelWidth(SettingsValues{}, rows) : 1;
    ASSERT_TRUE(waitFor([&] { return m_server->requests() == underWay; }, 60000));

    startButton()->click();
    EXPECT_EQ(startButton()->text(), "STOPPING");
    EXPECT_FALSE(startButton()->isEnabled());
    // Still stopping while the probes under way wait for their answers.
    QTest::qWait(200);
    EXPECT_EQ(startButton()->text(), "STOPPING");
    m_server->release();

    waitForIdle();
    EXPECT_EQ(m_server->requests(), underWay);
    for (std::size_t i = 0; i < rows; ++i) {
        SCOPED_TRACE(i);
        if (i < underWay) {
            EXPECT_EQ(statuses()[i], success);
        } else {
            EXPECT_EQ(statuses()[i], failed);
            EXPECT_EQ(error(i), "earlier");
        }
    }
    EXPECT_EQ(startButton()->text(), "Start");
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_P(RunWindowModeTest, EmptyListEndsAtOnce) {
    startButton()->click();
    EXPECT_EQ(startButton()->text(), "STOP");
    waitForIdle();
    EXPECT_EQ(startButton()->text(), "Start");
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_FALSE(startButton()->icon().isNull());
    EXPECT_EQ(m_window->statusText(), "");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_P(RunWindowModeTest, RowsDeletedOrAddedDuringARunGetNoResults) {
    // Rows 0 to 3 go to the held peer; row 4 refuses.
    addRows({liveEntry(), liveEntry(), liveEntry(), liveEntry(), deadEntry()});
    const RowId refusing = row(4).id;
    m_server->hold();
    startButton()->click();
    ASSERT_TRUE(waitFor([&] { return m_server->requests() >= 1; }, 60000));

    // The row under way is deleted, so is one further on; rows come after.
    select({0, 2});
    action("deleteAction")->trigger();
    addRows({deadEntry(), liveEntry()});
    ASSERT_EQ(m_window->model()->list().size(), 5u);
    m_server->release();

    waitForIdle();
    // Former rows 1, 3 and 4 were checked; the two new rows were not part of
    // the run and nothing was written into them.
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{success, success, failed, notChecked, notChecked}));
    EXPECT_EQ(row(2).id, refusing);
    EXPECT_TRUE(error(3).empty());
    EXPECT_TRUE(error(4).empty());
}

TEST_P(RunWindowModeTest, ClearDuringARunLeavesNewRowsAlone) {
    addRows({liveEntry(), liveEntry(), liveEntry(), deadEntry()});
    m_server->hold();
    startButton()->click();
    ASSERT_TRUE(waitFor([&] { return m_server->requests() >= 1; }, 60000));

    action("clearAction")->trigger();
    addRows({deadEntry(), liveEntry(), deadEntry(), liveEntry()});
    m_server->release();

    waitForIdle();
    EXPECT_EQ(statuses(), std::vector<std::string>(4, notChecked));
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(error(i).empty());
    EXPECT_EQ(startButton()->text(), "Start");
}

INSTANTIATE_TEST_SUITE_P(Modes, RunWindowModeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("MultiThread")
                                               : std::string("Sequential");
                         });

TEST_F(RunWindowTest, CheckAndShowResultWorkOnTheSelection) {
    addRows({liveEntry(), deadEntry(), liveEntry(), deadEntry(), liveEntry()});

    // "Check": only the selected rows, no viewers, the button stays idle.
    select({0, 1, 2});
    m_server->hold();
    action("checkSelectedAction")->trigger();
    ASSERT_TRUE(waitFor([&] { return m_server->requests() >= 1; }, 60000));
    EXPECT_EQ(startButton()->text(), "Start");
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(progressVisible());
    m_server->release();
    waitForIdle();
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{success, failed, success, notChecked, notChecked}));
    EXPECT_TRUE(viewers().empty());

    // "Show Result": one viewer per success, holding the page as it came.
    select({1, 2, 3, 4});
    action("showResultAction")->trigger();
    waitForIdle();
    EXPECT_EQ(statuses(), (std::vector<std::string>{success, failed, success, failed, success}));
    const std::vector<ResultViewer*> opened = viewers();
    ASSERT_EQ(opened.size(), 2u);
    for (ResultViewer* viewer : opened) {
        EXPECT_EQ(viewer->windowTitle(), "Result");
        EXPECT_EQ(viewer->text(), QString::fromLatin1(page));
    }
    EXPECT_EQ(startButton()->text(), "Start");

    // Closing a viewer frees it.
    QPointer<ResultViewer> first = opened.front();
    first->close();
    settle();
    EXPECT_TRUE(first.isNull());
}

TEST_F(RunWindowTest, PopupCommandsWithoutSelectionActAsTheButton) {
    addRows({liveEntry(), deadEntry()});
    m_server->hold();

    // "Show Result" with nothing selected starts a whole-list run, without viewers.
    action("showResultAction")->trigger();
    EXPECT_EQ(startButton()->text(), "STOP");
    ASSERT_TRUE(waitFor([&] { return m_server->requests() >= 1; }, 60000));

    // "Check" with nothing selected stops it.
    action("checkSelectedAction")->trigger();
    EXPECT_EQ(startButton()->text(), "STOPPING");
    EXPECT_FALSE(startButton()->isEnabled());
    m_server->release();

    waitForIdle();
    EXPECT_EQ(statuses()[0], success);
    EXPECT_TRUE(viewers().empty());
    EXPECT_EQ(startButton()->text(), "Start");
}

TEST_F(RunWindowTest, ButtonReturnsToIdleOnlyWhenTheLastRunEnds) {
    // Row 0 answers at once from a second peer; row 1 waits on the held one.
    testsupport::PageServer quick("quick page");
    addRows({quick.entry(), liveEntry()});
    m_server->hold();
    startButton()->click();
    ASSERT_TRUE(waitFor([&] { return m_server->requests() >= 1; }, 60000));

    // A second run next to it ends first.
    select({0});
    action("checkSelectedAction")->trigger();
    EXPECT_EQ(m_window->runControl()->activeRuns(), 2u);
    ASSERT_TRUE(waitFor([&] { return m_window->runControl()->activeRuns() == 1u; }, 60000));
    settle();
    EXPECT_EQ(startButton()->text(), "STOP");
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(progressVisible());

    m_server->release();
    waitForIdle();
    EXPECT_EQ(statuses(), (std::vector<std::string>{success, success}));
    EXPECT_EQ(startButton()->text(), "Start");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(progressVisible());
}

// "STOP" stops every run under way, and a run that starts clears it: a
// "Check" while the whole list is stopping lets the stopped run go on.
TEST_F(RunWindowTest, ACheckWhileStoppingLetsTheStoppedRunGoOn) {
    useMultiThread(false);
    testsupport::PageServer quick("quick page");
    addRows({liveEntry(), quick.entry(), quick.entry()});
    m_window->model()->setResult(1, RowStatus::Failed, "earlier");
    m_server->hold();
    startButton()->click();
    ASSERT_TRUE(waitFor([&] { return m_server->requests() >= 1; }, 60000));

    startButton()->click();
    EXPECT_EQ(startButton()->text(), "STOPPING");
    EXPECT_FALSE(startButton()->isEnabled());
    select({2});
    action("checkSelectedAction")->trigger();
    ASSERT_TRUE(waitFor([&] { return m_window->runControl()->activeRuns() == 1u; }, 60000));

    // The first run goes on with the rows it had not begun.
    m_server->release();
    waitForIdle();
    EXPECT_EQ(statuses(), (std::vector<std::string>{success, success, success}));
    EXPECT_EQ(startButton()->text(), "Start");
    EXPECT_TRUE(startButton()->isEnabled());
}

TEST_F(RunWindowTest, ClosingTheWindowDuringARunLeavesTheRunHarmless) {
    addRows({liveEntry(), liveEntry(), liveEntry()});
    m_server->hold();
    startButton()->click();
    ASSERT_TRUE(waitFor([&] { return m_server->requests() >= 1; }, 60000));

    // The window goes while a probe waits; the run finishes what it has begun
    // without it, and starts nothing more.
    m_window.reset();
    settle();
    m_server->release();
    ASSERT_TRUE(waitFor([&] { return RunControl::runsLeftBehindUnderWay() == 0; }, 120000));
    // The busy cursor went with the window's runs.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace sievegate
