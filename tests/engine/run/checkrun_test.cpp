#include "engine/run/checkrun.h"

#include "engine/settings/settingsvalues.h"
#include "tests/engine/run/runtesthost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sievegate {
namespace {

using namespace testsupport;

// Answers by the proxy host: "ok" a page, "fail" a failure, "blank" an empty
// page, "throw" an exception.
ProbeOutcome answerByHost(const ProbeRequest& request) {
    if (request.host == "ok")
        return ProbeOutcome::page(" <html>page</html>\r\n");
    if (request.host == "fail")
        return ProbeOutcome::failure("Socket Error # 10061\r\nConnection refused.");
    if (request.host == "blank")
        return ProbeOutcome::page(" \r\n\t ");
    if (request.host == "throw")
        throw std::runtime_error("probe failed");
    return ProbeOutcome::failure("unexpected host " + request.host);
}

class CheckRunTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { StopRequested = false; }
    void TearDown() override { StopRequested = false; }
    bool multiThread() const { return GetParam(); }
    SettingsSource settings() const { return fixedSettings(withMode(multiThread())); }
};

TEST_P(CheckRunTest, EveryRowEndsWithItsOutcome) {
    SettingsValues values = withMode(multiThread());
    values.TestURL = "http://origin.test/check";
    values.DefaultProtocol = "socks4";
    values.ConnectionTimeout = 1234;
    values.ResponseTimeout = 0;
    values.UserAgent = "Agent/2";

    TestHost host;
    host.list.appendEntry("http://ok:3128");
    host.list.appendEntry("socks5://fail:1080:someone:secret");
    host.list.appendEntry("blank:8080"); // no scheme: the default protocol
    host.list.appendEntry("socks4a://throw:1080");
    host.list.appendEntry("http://ok:1");
    host.list.setResult(1, RowStatus::Success, ""); // succeeded before, fails now
    host.list.setResult(3, RowStatus::Failed, "old");

    std::mutex requestsMutex;
    std::vector<ProbeRequest> requests;
    CheckRun run(host.list.allIds(), host, fixedSettings(values), [&](const ProbeRequest& request) {
        {
            std::lock_guard lock(requestsMutex);
            requests.push_back(request);
        }
        return answerByHost(request);
    });
    run.CheckProxies();

    EXPECT_EQ(host.list.at(0).status, RowStatus::Success);
    EXPECT_EQ(host.list.at(1).status, RowStatus::Failed);
    EXPECT_EQ(host.list.at(1).error, "Socket Error # 10061 Connection refused.");
    EXPECT_EQ(host.list.at(2).status, RowStatus::Failed);
    EXPECT_EQ(host.list.at(2).error, "Empty response.");
    // The exception stays with its row, which is left "Not Checked".
    EXPECT_EQ(host.list.at(3).status, RowStatus::NotChecked);
    EXPECT_EQ(host.list.at(3).error, "");
    EXPECT_EQ(host.list.at(4).status, RowStatus::Success);
    // A page goes to the front end whole, blanks and all; a failure brings none.
    EXPECT_EQ(host.pages(),
              (std::map<std::string, std::string>{{"http://ok:3128", " <html>page</html>\r\n"},
                                                  {"socks5://fail:1080:someone:secret", ""},
                                                  {"blank:8080", " \r\n\t "},
                                                  {"http://ok:1", " <html>page</html>\r\n"}}));

    ASSERT_EQ(requests.size(), 5u);
    auto fail = std::find_if(requests.begin(), requests.end(),
                             [](const ProbeRequest& r) { return r.host == "fail"; });
    ASSERT_NE(fail, requests.end());
    EXPECT_EQ(fail->url, "http://origin.test/check");
    EXPECT_EQ(fail->protocol, "socks5");
    EXPECT_EQ(fail->port, "1080");
    EXPECT_EQ(fail->username, "someone");
    EXPECT_EQ(fail->password, "secret");
    EXPECT_EQ(fail->connectTimeout, 1234);
    EXPECT_EQ(fail->readTimeout, 0);
    EXPECT_EQ(fail->userAgent, "Agent/2");
    auto blank = std::find_if(requests.begin(), requests.end(),
                              [](const ProbeRequest& r) { return r.host == "blank"; });
    ASSERT_NE(blank, requests.end());
    EXPECT_EQ(blank->protocol, "socks4");

    std::vector<std::string> events = host.events();
    if (multiThread()) {
        EXPECT_EQ(events, (std::vector<std::string>{"Checking (Multi-Thread)...", "finished"}));
    } else {
        EXPECT_EQ(events, (std::vector<std::string>{
                              "Checking http://ok:3128...", "wait",
                              "Checking socks5://fail:1080:someone:secret...", "wait",
                              "Checking blank:8080...", "wait", "Checking socks4a://throw:1080...",
                              "wait", "Checking http://ok:1...", "wait", "finished"}));
    }
}

TEST_P(CheckRunTest, AnEmptyQueueOnlyFinishes) {
    TestHost host;
    int probes = 0;
    CheckRun run({}, host, settings(), [&](const ProbeRequest&) {
        ++probes;
        return ProbeOutcome::page("x");
    });
    run.CheckProxies();
    EXPECT_EQ(probes, 0);
    if (multiThread())
        EXPECT_EQ(host.events(),
                  (std::vector<std::string>{"Checking (Multi-Thread)...", "finished"}));
    else
        EXPECT_EQ(host.events(), std::vector<std::string>{"finished"});
}

TEST_P(CheckRunTest, DeletedRowsAreSkipped) {
    TestHost host;
    for (const char* caption : {"http://ok:1", "http://ok:2", "http://ok:3", "http://ok:4"})
        host.list.appendEntry(caption);
    std::vector<RowId> queue = host.list.allIds();
    host.removeRow("http://ok:2"); // gone before the run starts

    std::mutex portsMutex;
    std::set<std::string> probedPorts;
    bool sequential = !multiThread();
    CheckRun run(queue, host, settings(), [&](const ProbeRequest& request) {
        // In sequential mode row 3 is deleted while row 1 is probed.
        if (sequential && request.port == "1")
            host.removeRow("http://ok:3");
        std::lock_guard lock(portsMutex);
        probedPorts.insert(request.port);
        return ProbeOutcome::page("page");
    });
    run.CheckProxies();

    if (sequential) {
        EXPECT_EQ(probedPorts, (std::set<std::string>{"1", "4"}));
        // The status bar never names a deleted row.
        EXPECT_EQ(host.events(),
                  (std::vector<std::string>{"Checking http://ok:1...", "wait", "wait", "wait",
                                            "Checking http://ok:4...", "wait", "finished"}));
    } else {
        EXPECT_EQ(probedPorts, (std::set<std::string>{"1", "3", "4"}));
    }
    for (const ProxyRow& row : host.list.rows())
        EXPECT_EQ(row.status, RowStatus::Success) << row.caption;
}

TEST_P(CheckRunTest, StopLeavesRowsNotBegunAlone) {
    TestHost host;
    const std::size_t rows = 4 * CheckRun::parallelWidth(1000) + 4;
    for (std::size_t i = 0; i < rows; ++i) {
        host.list.appendEntry("http://ok:" + std::to_string(i));
        host.list.setResult(i, RowStatus::Failed, "earlier");
    }

    std::atomic<int> probes{0};
    CheckRun run(host.list.allIds(), host, settings(), [&](const ProbeRequest&) {
        // "STOP" while the first probe runs: every other probe under way then
        // had passed its test already, one per worker at most.
        if (probes++ == 0)
            StopRequested = true;
        return ProbeOutcome::page("page");
    });
    run.CheckProxies();

    std::size_t succeeded = 0;
    for (const ProxyRow& row : host.list.rows()) {
        if (row.status == RowStatus::Success) {
            ++succeeded;
        } else {
            // Neither reset nor probed.
            EXPECT_EQ(row.status, RowStatus::Failed) << row.caption;
            EXPECT_EQ(row.error, "earlier") << row.caption;
        }
    }
    // Every probe that began shows its outcome.
    EXPECT_EQ(succeeded, static_cast<std::size_t>(probes.load()));
    std::vector<std::string> events = host.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "finished");
    if (multiThread()) {
        EXPECT_LE(static_cast<std::size_t>(probes.load()), CheckRun::parallelWidth(rows));
    } else {
        EXPECT_EQ(probes.load(), 1);
        EXPECT_EQ(host.list.at(0).status, RowStatus::Success);
        // Each remaining row is still named once, then waited for.
        std::size_t named = std::count_if(events.begin(), events.end(), [](const std::string& e) {
            return e.starts_with("Checking ");
        });
        EXPECT_EQ(named, rows);
        EXPECT_EQ(events.size(), 2 * rows + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CheckRunTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Parallel" : "Sequential"; });

TEST(CheckRunWidthTest, ParallelWidthIsTwicetheProcessorsAtMost) {
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(CheckRun::parallelWidth(0), 0u);
    EXPECT_EQ(CheckRun::parallelWidth(1), 1u);
    EXPECT_EQ(CheckRun::parallelWidth(2 * processors), 2 * processors);
    EXPECT_EQ(CheckRun::parallelWidth(2 * processors + 1), 2 * processors);
    EXPECT_EQ(CheckRun::parallelWidth(1000000), 2 * processors);
}

TEST(CheckRunWidthTest, NeverMoreProbesAtOnceThanTheWidth) {
    StopRequested = false;

    TestHost host;
    const std::size_t rows = 4 * CheckRun::parallelWidth(1000) + 3;
    const std::size_t width = CheckRun::parallelWidth(rows);
    for (std::size_t i = 0; i < rows; ++i)
        host.list.appendEntry("http://ok:" + std::to_string(i));

    std::mutex mutex;
    std::condition_variable allRunning;
    std::size_t running = 0, mostAtOnce = 0, started = 0;
    bool widthReached = false;
    CheckRun run(host.list.allIds(), host, fixedSettings(withMode(true)), [&](const ProbeRequest&) {
        std::unique_lock lock(mutex);
        ++running;
        ++started;
        mostAtOnce = std::max(mostAtOnce, running);
        // The first probes hold on until the whole width runs at once, so the
        // count shows both the bound and that the width is really used.
        if (running == width)
            widthReached = true;
        allRunning.notify_all();
        if (started <= width)
            allRunning.wait_for(lock, std::chrono::seconds(30), [&] { return widthReached; });
        --running;
        return ProbeOutcome::page("page");
    });
    run.CheckProxies();

    EXPECT_TRUE(widthReached);
    EXPECT_EQ(mostAtOnce, width);
    EXPECT_EQ(started, rows);
    for (const ProxyRow& row : host.list.rows())
        EXPECT_EQ(row.status, RowStatus::Success);
}

} // namespace
} // namespace sievegate
