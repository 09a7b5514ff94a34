#include "tests/gui/run/runwindowfixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include "gui/main/proxylistmodel.h"
#include "gui/run/resultviewer.h"
#include "gui/run/runcontrol.h"
#include "gui/run/checkingthread.h"
#include "engine/settings/settingsvalues.h"
#include "tests/gui/run/waitfor.h"

using sievegate::testsupport::waitFor;

void RunWindowTest::SetUp() {
    m_server = std::make_unique<sievegate::testsupport::PageServer>(page);
    m_closedPort = sievegate::testsupport::PageServer::closedPort();
    m_form = std::make_unique<MainWindow>();
    m_form->show();
    settle();
    // After the window: creating it reads settings.ini.
    sievegate::SettingsValues settings;
    settings.TestURL = "http://origin.test/";
    settings.ConnectionTimeout = 10000;
    settings.ResponseTimeout = 30000;
    settings.MultiThread = true;
    sievegate::ReplaceSettings(settings);
}

void RunWindowTest::TearDown() {
    if (m_server)
        m_server->release();
    waitForIdle();
    closeViewers();
    m_form.reset();
    settle();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void RunWindowTest::useMultiThread(bool multiThread) {
    sievegate::SettingsValues settings = *sievegate::CurrentSettings();
    settings.MultiThread = multiThread;
    sievegate::ReplaceSettings(settings);
}

void RunWindowTest::addRows(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries)
        m_form->model()->appendEntry(entry);
}

std::string RunWindowTest::deadEntry() const {
    return "http://127.0.0.1:" + std::to_string(m_closedPort);
}

void RunWindowTest::waitForIdle() {
    // Generous: the probes all go to loopback and end at once, but the
    // machine may be busy.
    ASSERT_TRUE(waitFor(
        [&] {
            return CheckingThread::liveThreads() == 0 &&
                   (!m_form || m_form->runControl()->activeRuns() == 0);
        },
        120000));
    settle();
}

std::vector<std::string> RunWindowTest::statuses() const {
    std::vector<std::string> result;
    for (const auto& each : m_form->model()->list().rows())
        result.emplace_back(sievegate::StatusText(each.status));
    return result;
}

const sievegate::ProxyRow& RunWindowTest::row(std::size_t position) const {
    return m_form->model()->list().at(position);
}

void RunWindowTest::select(std::initializer_list<int> rows) {
    QItemSelectionModel* selection = m_form->ListView1->selectionModel();
    selection->clearSelection();
    for (int each : rows)
        selection->select(m_form->model()->index(each, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool RunWindowTest::progressVisible() const {
    auto* bar = m_form->StatusBar1->findChild<QProgressBar*>(QStringLiteral("RunProgress"));
    return bar && bar->isVisible();
}

std::vector<ResultViewer*> RunWindowTest::viewers() {
    std::vector<ResultViewer*> result;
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

void RunWindowTest::settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
