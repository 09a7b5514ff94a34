/*
 * Sets up and tears down a real main window for each test and gives the tests short ways to drive
 * it and read it back. Commands go in through the window's own actions, button and table
 * selection, while results are read from the model's list. Runs go on in the background, so a test
 * starts one, may hold the page server to freeze its probes, releases it and then calls
 * waitForIdle() before it reads final results.
 */
#include "tests/gui/run/runwindowfixture.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include "engine/settings/settingsvalues.h"
#include "gui/main/proxylistmodel.h"
#include "gui/main/shownrowsmodel.h"
#include "gui/run/resultviewer.h"
#include "gui/run/runcontrol.h"
#include "tests/gui/support/namedchild.h"
#include "tests/gui/support/waitfor.h"

namespace sievegate {

using testsupport::namedChild;
using testsupport::waitFor;

void RunWindowTest::SetUp() {
    m_server = std::make_unique<testsupport::PageServer>(page);
    m_closedPort = testsupport::PageServer::closedPort();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    settle();
    // After the window: creating it reads settings.ini.
    SettingsValues settings;
    settings.testUrl = "http://origin.test/";
    settings.connectionTimeout = 10000;
    settings.responseTimeout = 30000;
    settings.multiThread = true;
    replaceSettings(settings);
}

void RunWindowTest::TearDown() {
    // Null if set-up failed early. A held server would keep its probes waiting, so the release has
    // to come before the wait for idle.
    if (m_server)
        m_server->release();
    waitForIdle();
    // Viewers are found among the application's top-level widgets, so one left open would be
    // counted by the next test.
    closeViewers();
    m_window.reset();
    settle();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Override cursors form an application-wide stack; popping every level keeps one failure from
    // spreading to later tests.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void RunWindowTest::useMultiThread(bool multiThread) {
    // Starts from a copy of the current settings, so the test URL and timeouts from SetUp() stay.
    SettingsValues settings = *currentSettings();
    settings.multiThread = multiThread;
    replaceSettings(settings);
}

void RunWindowTest::addRows(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries)
        m_window->model()->appendEntry(ProxyEntry::fromCaption(entry));
}

std::string RunWindowTest::deadEntry() const {
    return "http://127.0.0.1:" + std::to_string(m_closedPort);
}

QAction* RunWindowTest::action(const char* name) const {
    return namedChild<QAction>(m_window.get(), name);
}

QPushButton* RunWindowTest::startButton() const {
    return namedChild<QPushButton>(m_window.get(), "startButton");
}

// A timeout fails the test but returns only from this helper; the caller's next lines still run.
void RunWindowTest::waitForIdle() {
    // Generous: the probes all go to loopback and end at once, but the
    // machine may be busy.
    ASSERT_TRUE(waitFor(
        [&] {
            // With the window gone, only the count of runs left behind can tell that work has
            // ended.
            return RunControl::runsLeftBehindUnderWay() == 0 &&
                   (!m_window || m_window->runControl()->activeRuns() == 0);
        },
        120000));
    settle();
}

std::vector<std::string> RunWindowTest::statuses() const {
    std::vector<std::string> result;
    for (const auto& each : m_window->model()->list().rows())
        result.emplace_back(statusText(each.status));
    return result;
}

const ProxyRow& RunWindowTest::row(std::size_t position) const {
    return m_window->model()->list().at(position);
}

std::string_view RunWindowTest::error(std::size_t position) const {
    return m_window->model()->list().errorAt(position);
}

// Takes row numbers of the shown rows model, not list positions, and replaces the earlier
// selection.
void RunWindowTest::select(std::initializer_list<int> rows) {
    QItemSelectionModel* selection =
        namedChild<QTableView>(m_window.get(), "proxyTable")->selectionModel();
    selection->clearSelection();
    for (int each : rows)
        selection->select(m_window->shownRows()->index(each, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool RunWindowTest::progressVisible() const {
    auto* bar = m_window->statusBar()->findChild<QProgressBar*>(QStringLiteral("runProgress"));
    return bar && bar->isVisible();
}

std::vector<ResultViewer*> RunWindowTest::viewers() {
    std::vector<ResultViewer*> result;
    // A closed viewer may still exist until events run, hence the visibility check.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<ResultViewer*>(widget); viewer && viewer->isVisible())
            result.push_back(viewer);
    return result;
}

void RunWindowTest::closeViewers() {
    for (ResultViewer* viewer : viewers())
        viewer->close();
    settle();
}

} // namespace sievegate
