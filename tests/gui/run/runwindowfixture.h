#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "engine/list/proxylist.h"
#include "gui/main/mainwindow.h"
#include "tests/gui/run/pageserver.h"
#include "tests/gui/support/waitfor.h"

class QAction;
class QPushButton;

namespace sievegate {

using testsupport::settle;

class ResultViewer;

// A shown main window, settings that point the probe at loopback peers, a page
// server that acts as a working HTTP proxy and a port on which nothing listens.
class RunWindowTest : public ::testing::Test {
protected:
    static constexpr const char* page = "\n  <html><body>through the proxy</body></html>\n\n";

    void SetUp() override;
    void TearDown() override;

    void useMultiThread(bool multiThread);
    // Appends one row per entry, unchanged.
    void addRows(const std::vector<std::string>& entries);
    std::string liveEntry() const { return m_server->entry(); }
    std::string deadEntry() const;

    // The window's commands and its "Start" button, by their object names.
    QAction* action(const char* name) const;
    QPushButton* startButton() const;

    // Waits until no run is active and every checking thread is freed.
    void waitForIdle();
    // Statuses as their texts, in list order.
    std::vector<std::string> statuses() const;
    const ProxyRow& row(std::size_t position) const;
    std::string_view error(std::size_t position) const;
    void select(std::initializer_list<int> rows);
    bool progressVisible() const;
    // Result viewers open now.
    static std::vector<ResultViewer*> viewers();
    static void closeViewers();

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<testsupport::PageServer> m_server;
    std::uint16_t m_closedPort = 0;
};

// The same cases in sequential and in multi-thread mode.
class RunWindowModeTest : public RunWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        RunWindowTest::SetUp();
        useMultiThread(GetParam());
    }
};

} // namespace sievegate
