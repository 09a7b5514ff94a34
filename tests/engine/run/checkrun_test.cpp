#include "engine/run/checkrun.h"

#include "engine/settings/settingsvalues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sievegate {
namespace {

// A front end without windows: the list behind a mutex, and a record of the
// steps the run asked for.
class TestHost : public CheckRunHost {
public:
    void ShowCheckingRow(RowId id) override {
        std::lock_guard lock(m_mutex);
        if (auto position = list.positionOf(id))
            m_events.push_back("Checking " + list.at(*position).caption + "...");
    }
    void WaitForMainThread() override { record("wait"); }
    void ShowMultiThreadStatus() override { record("Checking (Multi-Thread)..."); }
    std::optional<std::string> ResetRowStatus(RowId id) override {
        std::lock_guard lock(m_mutex);
        auto position = list.positionOf(id);
        if (!position)
            return std::nullopt;
        list.setResult(*position, RowStatus::NotChecked, "");
        return list.at(*position).caption;
    }
    void ShowRowResult(RowId id, const RowOutcome& outcome, const std::string& probeResult) override {
        std::lock_guard lock(m_mutex);
        if (auto position = list.positionOf(id))
            list.setResult(*position, outcome.status, outcome.error);
        m_pages.push_back(probeResult);
    }
    void RunFinished() override { record("finished"); }

    void removeRow(const std::string& caption) {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list.at(i).caption == caption) {
                const std::size_t doomed[] = {i};
                list.removeRows(doomed);
                return;
            }
    }
    std::vector<std::string> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    ProxyList list;

private:
    void record(std::string event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }

    std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<std::string> m_pages;
};

// Answers by the proxy host: "ok" a page, "fail" a failure, "blank" an empty
// page, "throw" an exception.
std::string answerByHost(const ProbeCall& call) {
    if (call.Host == "ok")
        return "<html>page</html>";
    if (call.Host == "fail")
        return "###ERROR###Socket Error # 10061\r\nConnection refused.";
    if (call.Host == "blank")
        return " \r\n\t ";
    if (call.Host == "throw")
        throw std::runtime_error("probe failed");
    return "###ERROR###unexpected host " + call.Host;
}

class CheckRunTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        StopRequested = false;
        SettingsValues values;
        values.MultiThread = GetParam();
        ReplaceSettings(values);
    }
    void TearDown() override {
        StopRequested = false;
        ReplaceSettings(SettingsValues());
    }
    bool multiThread() const { return GetParam(); }
};

TEST(EvaluateProbeResultTest, OutcomeOfAProbeResult) {
    struct Case {
        std::string probeResult;
        RowStatus status;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"<html>x</html>", RowStatus::Success, ""},
        {"  x  ", RowStatus::Success, ""},
        {"\xC2\xA0", RowStatus::Success, ""}, // a no-break space is no blank here
        {"", RowStatus::Failed, "Empty response."},
        {" \r\n\t\x01 ", RowStatus::Failed, "Empty response."},
        {"###ERROR###Read timed out.", RowStatus::Failed, "Read timed out."},
        {"###ERROR###Socket Error # 10061\r\nConnection refused.", RowStatus::Failed,
         "Socket Error # 10061 Connection refused."},
        {"###ERROR###a\nb\rc\r\n\r\nd\n\r", RowStatus::Failed, "a\nb\rc  d\n\r"},
        {"###ERROR###", RowStatus::Failed, ""},
        {" ###ERROR###x", RowStatus::Success, ""},
    };
    for (const Case& c : cases) {
        RowOutcome outcome = EvaluateProbeResult(c.probeResult);
        EXPECT_EQ(outcome.status, c.status) << c.probeResult;
        EXPECT_EQ(outcome.error, c.error) << c.probeResult;
    }
}

TEST_P(CheckRunTest, EveryRowEndsWithItsOutcome) {
    SettingsValues values;
    values.MultiThread = multiThread();
    values.TestURL = "http://origin.test/check";
    values.DefaultProtocol = "socks4";
    ReplaceSettings(values);

    TestHost host;
    host.list.appendEntry("http://ok:3128");
    host.list.appendEntry("socks5://fail:1080:someone:secret");
    host.list.appendEntry("blank:8080"); // no scheme: the default protocol
    host.list.appendEntry("socks4a://throw:1080");
    host.list.appendEntry("http://ok:1");
    host.list.setResult(1, RowStatus::Success, ""); // succeeded before, fails now
    host.list.setResult(3, RowStatus::Failed, "old");

    std::mutex callsMutex;
    std::vector<ProbeCall> calls;
    CheckRun run(host.list.allIds(), host, [&](const ProbeCall& call, const SettingsValues&) {
        {
            std::lock_guard lock(callsMutex);
            calls.push_back(call);
        }
        return answerByHost(call);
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

    ASSERT_EQ(calls.size(), 5u);
    auto fail = std::find_if(calls.begin(), calls.end(),
                             [](const ProbeCall& c) { return c.Host == "fail"; });
    ASSERT_NE(fail, calls.end());
    EXPECT_EQ(fail->URL, "http://origin.test/check");
    EXPECT_EQ(fail->Protocol, "socks5");
    EXPECT_EQ(fail->Port, "1080");
    EXPECT_EQ(fail->Username, "someone");
    EXPECT_EQ(fail->Password, "secret");
    auto blank = std::find_if(calls.begin(), calls.end(),
                              [](const ProbeCall& c) { return c.Host == "blank"; });
    ASSERT_NE(blank, calls.end());
    EXPECT_EQ(blank->Protocol, "socks4");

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
    CheckRun run({}, host, [&](const ProbeCall&, const SettingsValues&) {
        ++probes;
        return std::string("x");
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
    CheckRun run(queue, host, [&](const ProbeCall& call, const SettingsValues&) {
        // In sequential mode row 3 is deleted while row 1 is probed.
        if (sequential && call.Port == "1")
            host.removeRow("http://ok:3");
        std::lock_guard lock(portsMutex);
        probedPorts.insert(call.Port);
        return std::string("page");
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
    CheckRun run(host.list.allIds(), host, [&](const ProbeCall&, const SettingsValues&) {
        // "STOP" while the first probe runs: every other probe under way then
        // had passed its test already, one per worker at most.
        if (probes++ == 0)
            StopRequested = true;
        return std::string("page");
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

// In sequential mode, where the order of rows is fixed.
TEST(CheckRunSettingsTest, EachRowTakesTheSettingsOfItsStart) {
    SettingsValues sequential;
    sequential.MultiThread = false;
    ReplaceSettings(sequential);
    StopRequested = false;
    TestHost host;
    host.list.appendEntry("ok:1");
    host.list.appendEntry("ok:2");
    std::vector<std::pair<std::string, std::string>> seen; // URL, protocol
    CheckRun run(host.list.allIds(), host, [&](const ProbeCall& call, const SettingsValues& s) {
        seen.emplace_back(call.URL, call.Protocol);
        EXPECT_EQ(s.TestURL, call.URL);
        if (call.Port == "1") {
            SettingsValues changed;
            changed.TestURL = "http://origin.test/new";
            changed.DefaultProtocol = "socks5";
            changed.MultiThread = true; // read once per run: no effect on this one
            ReplaceSettings(changed);
        }
        return std::string("page");
    });
    run.CheckProxies();
    ReplaceSettings(SettingsValues());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {DefaultTestURL, "http"}, {"http://origin.test/new", "socks5"}}));
    EXPECT_EQ(host.events().size(), 5u); // still sequential: two rows named and waited for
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
    SettingsValues values;
    values.MultiThread = true;
    ReplaceSettings(values);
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
    CheckRun run(host.list.allIds(), host, [&](const ProbeCall&, const SettingsValues&) {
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
        return std::string("page");
    });
    run.CheckProxies();
    ReplaceSettings(SettingsValues());

    EXPECT_TRUE(widthReached);
    EXPECT_EQ(mostAtOnce, width);
    EXPECT_EQ(started, rows);
    for (const ProxyRow& row : host.list.rows())
        EXPECT_EQ(row.status, RowStatus::Success);
}

} // namespace
} // namespace sievegate
