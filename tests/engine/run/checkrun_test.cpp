#include "engine/run/checkrun.h"

#include "engine/settings/settingsvalues.h"
#include "tests/engine/run/runtesthost.h"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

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
    CheckRun run(host.list.allIds(), host, fixedSettings(values),
                 answerAtOnce([&](const ProbeRequest& request) {
                     {
                         std::lock_guard lock(requestsMutex);
                         requests.push_back(request);
                     }
                     return answerByHost(request);
                 }));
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
    CheckRun run({}, host, settings(), answerAtOnce([&](const ProbeRequest&) {
                     ++probes;
                     return ProbeOutcome::page("x");
                 }));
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
    CheckRun run(queue, host, settings(), answerAtOnce([&](const ProbeRequest& request) {
                     // In sequential mode row 3 is deleted while row 1 is probed.
                     if (sequential && request.port == "1")
                         host.removeRow("http://ok:3");
                     std::lock_guard lock(portsMutex);
                     probedPorts.insert(request.port);
                     return ProbeOutcome::page("page");
                 }));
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
    CheckRun run(host.list.allIds(), host, settings(), answerAtOnce([&](const ProbeRequest&) {
                     // "STOP" while the first probe runs: every other probe under
                     // way then had started already, one per lane at most.
                     if (probes++ == 0)
                         StopRequested = true;
                     return ProbeOutcome::page("page");
                 }));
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

TEST(CheckRunWidthTest, AutomaticOrSetWidthNeverAboveTheRows) {
    const std::size_t automatic = 2 * std::max(1u, std::thread::hardware_concurrency());
    struct Case {
        std::int32_t parallelChecks;
        std::size_t rows;
        std::size_t width;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0, 1, 1},
        {0, automatic, automatic},
        {0, automatic + 1, automatic},
        {0, 1000000, automatic},
        {1, 50, 1},
        {7, 50, 7},
        {7, 3, 3},
        {100000, 1000000, 100000},
    };
    for (const Case& c : cases) {
        SettingsValues values;
        values.ParallelChecks = c.parallelChecks;
        EXPECT_EQ(CheckRun::parallelWidth(values, c.rows), c.width)
            << c.parallelChecks << " for " << c.rows << " rows";
    }
    EXPECT_EQ(CheckRun::parallelWidth(1000000), automatic);
}

TEST(CheckRunWidthTest, TheOpenFilesLimitLowersTheWidth) {
    struct Case {
        std::size_t width, limit, openNow, fitted;
        bool noted;
    };
    const Case cases[] = {
        {500, 1048576, 10, 500, false},
        {4096, 1024, 10, 1024 - 10 - 96, true},
        {4096, 4096 + 96 + 10, 10, 4096, false},
        {4096, 4096 + 96 + 10 - 1, 10, 4095, true},
        {100, 50, 10, 1, true}, // not even the reserve: one probe still runs
    };
    for (const Case& c : cases) {
        const ParallelFit fit = CheckRun::fitToOpenFiles(c.width, c.limit, c.openNow);
        EXPECT_EQ(fit.width, c.fitted) << c.width << " under " << c.limit;
        EXPECT_EQ(fit.note.has_value(), c.noted) << c.width << " under " << c.limit;
    }
    EXPECT_EQ(CheckRun::fitToOpenFiles(4096, 1024, 10).note,
              "Parallel checks lowered from 4096 to 918: the open-files limit is 1024.");
}

// Probes that hold on (without holding a thread) until as many run at once as
// the run allows, so that the highest count shows both the bound and that the
// width is really used. Optionally presses "STOP" at that moment.
class HeldProbes {
public:
    HeldProbes(std::size_t width, bool stopWhenFull) : m_width(width), m_stop(stopWhenFull) {}

    ProbeFunction probe() {
        return [this](ProbeRequest) -> boost::asio::awaitable<ProbeOutcome> {
            const std::size_t now = ++m_running;
            ++m_started;
            std::size_t most = m_mostAtOnce.load();
            while (now > most && !m_mostAtOnce.compare_exchange_weak(most, now))
                ;
            if (now == m_width) {
                if (m_stop)
                    StopRequested = true;
                m_full = true;
            }
            boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
            for (int i = 0; i < 30000 && !m_full; ++i) {
                timer.expires_after(std::chrono::milliseconds(1));
                co_await timer.async_wait(boost::asio::use_awaitable);
            }
            --m_running;
            co_return ProbeOutcome::page("page");
        };
    }

    std::size_t mostAtOnce() const { return m_mostAtOnce; }
    std::size_t started() const { return m_started; }
    bool full() const { return m_full; }

private:
    const std::size_t m_width;
    const bool m_stop;
    std::atomic<std::size_t> m_running{0}, m_started{0}, m_mostAtOnce{0};
    std::atomic<bool> m_full{false};
};

class CheckRunInFlightTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { StopRequested = false; }
    void TearDown() override { StopRequested = false; }

    SettingsSource settings() const {
        SettingsValues values = withMode(true);
        values.ParallelChecks = GetParam();
        return fixedSettings(values);
    }
    std::vector<std::string> fill(TestHost& host, std::size_t rows) {
        std::vector<std::string> captions;
        for (std::size_t i = 0; i < rows; ++i) {
            captions.push_back("http://ok:" + std::to_string(i));
            host.list.appendEntry(captions.back());
            host.list.setResult(i, RowStatus::Failed, "earlier");
        }
        return captions;
    }
};

TEST_P(CheckRunInFlightTest, NeverMoreProbesAtOnceAndRowsStartInQueueOrder) {
    const std::size_t width = static_cast<std::size_t>(GetParam());
    TestHost host;
    const std::vector<std::string> captions = fill(host, 3 * width + 2);
    HeldProbes probes(width, false);
    CheckRun run(host.list.allIds(), host, settings(), probes.probe());
    run.CheckProxies();

    EXPECT_TRUE(probes.full());
    EXPECT_EQ(probes.mostAtOnce(), width);
    EXPECT_EQ(probes.started(), captions.size());
    EXPECT_EQ(host.resets(), captions);
    for (const ProxyRow& row : host.list.rows())
        EXPECT_EQ(row.status, RowStatus::Success) << row.caption;
    EXPECT_EQ(host.events().back(), "finished");
}

TEST_P(CheckRunInFlightTest, StopLetsTheProbesInFlightFinishAndStartsNoMore) {
    const std::size_t width = static_cast<std::size_t>(GetParam());
    TestHost host;
    const std::vector<std::string> captions = fill(host, 3 * width + 2);
    HeldProbes probes(width, true);
    CheckRun run(host.list.allIds(), host, settings(), probes.probe());
    run.CheckProxies();

    EXPECT_EQ(probes.started(), width);
    for (std::size_t i = 0; i < captions.size(); ++i) {
        const ProxyRow& row = host.list.at(i);
        if (i < width) {
            EXPECT_EQ(row.status, RowStatus::Success) << row.caption;
        } else {
            EXPECT_EQ(row.status, RowStatus::Failed) << row.caption;
            EXPECT_EQ(row.error, "earlier") << row.caption;
        }
    }
    EXPECT_EQ(host.events().back(), "finished");
}

INSTANTIATE_TEST_SUITE_P(Widths, CheckRunInFlightTest, ::testing::Values(1, 7, 500));

} // namespace
} // namespace sievegate
