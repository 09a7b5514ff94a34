/*
 * Drives check runs with scripted probes and looks at what becomes of the rows, which events are
 * reported and how many probes overlap. A test host holds the proxy list and the stop signal and
 * records events, resets and pages; the probe handed to the run answers at once or holds on until
 * a wanted state is reached. Results are read back after the run has ended. Tests that apply to
 * both modes take a bool, true for parallel, and those about probes in flight take the width.
 * Where probes may overlap, what they record sits behind a mutex or in atomics.
 */
#include "engine/run/checkrun.h"

#include "engine/settings/settingsvalues.h"
#include "tests/engine/run/runtesthost.h"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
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
    // A page of blanks is a success as far as the probe is concerned; the run itself turns it into
    // the failure "Empty response."
    if (request.host == "blank")
        return ProbeOutcome::page(" \r\n\t ");
    if (request.host == "throw")
        throw std::runtime_error("probe failed");
    // A host outside the script comes back in the error text, so a wrongly parsed caption can be
    // seen in the row.
    return ProbeOutcome::failure("unexpected host " + request.host);
}

// The parameter selects the mode: false checks the rows one after another, true in parallel.
class CheckRunTest : public ::testing::TestWithParam<bool> {
protected:
    bool multiThread() const { return GetParam(); }
    SettingsSource settings() const { return fixedSettings(withMode(multiThread())); }
};

TEST_P(CheckRunTest, EveryRowEndsWithItsOutcome) {
    // These values are looked for again in a recorded request further down, which shows that the
    // run hands its settings on unchanged, including a response timeout of 0.
    SettingsValues values = withMode(multiThread());
    values.testUrl = "http://origin.test/check";
    values.defaultProtocol = "socks4";
    values.connectionTimeout = 1234;
    values.responseTimeout = 0;
    values.userAgent = "Agent/2";

    TestHost host;
    host.append("http://ok:3128");
    // After the scheme, the caption's parts are host, port, user name and password, separated by
    // colons.
    host.append("socks5://fail:1080:someone:secret");
    host.append("blank:8080"); // no scheme: the default protocol
    host.append("socks4a://throw:1080");
    host.append("http://ok:1");
    host.list.setResult(1, RowStatus::Success, ""); // succeeded before, fails now
    // An old failure on the row whose probe throws. It must be gone at the end, which shows that
    // starting a row clears its result even if no new one follows.
    host.list.setResult(3, RowStatus::Failed, "old");

    std::mutex requestsMutex;
    std::vector<ProbeRequest> requests;
    host.check(fixedSettings(values), answerAtOnce([&](const ProbeRequest& request) {
                   {
                       // The lock covers only the recording, so parallel probes do not wait for
                       // each other while answering.
                       std::lock_guard lock(requestsMutex);
                       requests.push_back(request);
                   }
                   return answerByHost(request);
               }));

    EXPECT_EQ(host.list.at(0).status, RowStatus::Success);
    EXPECT_EQ(host.list.at(1).status, RowStatus::Failed);
    // The line break inside the probe's message has become a single blank in the list.
    EXPECT_EQ(host.list.errorAt(1), "Socket Error # 10061 Connection refused.");
    EXPECT_EQ(host.list.at(2).status, RowStatus::Failed);
    EXPECT_EQ(host.list.errorAt(2), "Empty response.");
    // The exception stays with its row, which is left "Not Checked".
    EXPECT_EQ(host.list.at(3).status, RowStatus::NotChecked);
    EXPECT_EQ(host.list.errorAt(3), "");
    EXPECT_EQ(host.list.at(4).status, RowStatus::Success);
    // A page goes to the front end whole, blanks and all; a failure brings none.
    EXPECT_EQ(host.pages(),
              (std::map<std::string, std::string>{{"http://ok:3128", " <html>page</html>\r\n"},
                                                  {"socks5://fail:1080:someone:secret", ""},
                                                  {"blank:8080", " \r\n\t "},
                                                  {"http://ok:1", " <html>page</html>\r\n"}}));

    // All five rows were probed, although only four brought a page report: the one that threw is
    // missing there.
    ASSERT_EQ(requests.size(), 5u);
    // Searched by host because parallel probes may be recorded in any order.
    auto fail = std::find_if(requests.begin(), requests.end(),
                             [](const ProbeRequest& r) { return r.host == "fail"; });
    ASSERT_NE(fail, requests.end());
    EXPECT_EQ(fail->url, "http://origin.test/check");
    EXPECT_EQ(fail->protocol, Protocol::Socks5);
    EXPECT_EQ(fail->port, "1080");
    EXPECT_EQ(fail->username, "someone");
    EXPECT_EQ(fail->password, "secret");
    EXPECT_EQ(fail->connectTimeout, 1234);
    EXPECT_EQ(fail->readTimeout, 0);
    EXPECT_EQ(fail->userAgent, "Agent/2");
    auto blank = std::find_if(requests.begin(), requests.end(),
                              [](const ProbeRequest& r) { return r.host == "blank"; });
    ASSERT_NE(blank, requests.end());
    // The caption named no scheme, so the default protocol from the settings reached the request.
    EXPECT_EQ(blank->protocol, Protocol::Socks4);

    // Rows start in queue order in both modes; the run's end comes last.
    EXPECT_EQ(host.events(),
              (std::vector<std::string>{"started http://ok:3128",
                                        "started socks5://fail:1080:someone:secret",
                                        "started blank:8080", "started socks4a://throw:1080",
                                        "started http://ok:1", "finished"}));
}

TEST_P(CheckRunTest, AnEmptyQueueOnlyFinishes) {
    TestHost host;
    int probes = 0;
    host.check(settings(), answerAtOnce([&](const ProbeRequest&) {
                   ++probes;
                   return ProbeOutcome::page("x");
               }));
    EXPECT_EQ(probes, 0);
    // Even without rows the end of the run is reported, and nothing comes before it.
    EXPECT_EQ(host.events(), std::vector<std::string>{"finished"});
}

TEST_P(CheckRunTest, DeletedRowsAreSkipped) {
    TestHost host;
    for (const char* caption : {"http://ok:1", "http://ok:2", "http://ok:3", "http://ok:4"})
        host.append(caption);
    // The identities are taken before the deletion, so the queue still names the deleted row and
    // the run has to skip it.
    std::vector<RowId> queue = host.list.allIds();
    host.removeRow("http://ok:2"); // gone before the run starts

    std::mutex portsMutex;
    std::set<std::string> probedPorts;
    // Only in sequential mode is it certain that row 3 has not begun while row 1 is being probed.
    // In parallel mode it may already be under way, so there the test leaves it alone.
    bool sequential = !multiThread();
    host.check(settings(), answerAtOnce([&](const ProbeRequest& request) {
                   // In sequential mode row 3 is deleted while row 1 is probed.
                   if (sequential && request.port == "1")
                       host.removeRow("http://ok:3");
                   std::lock_guard lock(portsMutex);
                   probedPorts.insert(request.port);
                   return ProbeOutcome::page("page");
               }),
               queue);

    if (sequential) {
        EXPECT_EQ(probedPorts, (std::set<std::string>{"1", "4"}));
        // A deleted row is never started.
        EXPECT_EQ(host.events(), (std::vector<std::string>{"started http://ok:1",
                                                           "started http://ok:4", "finished"}));
    } else {
        // Only the row deleted before the run is missing; the order of events is not compared in
        // this mode.
        EXPECT_EQ(probedPorts, (std::set<std::string>{"1", "3", "4"}));
    }
    for (const ProxyRow& row : host.list.rows())
        EXPECT_EQ(row.status, RowStatus::Success) << row.entry.caption();
}

TEST_P(CheckRunTest, StopLeavesRowsNotBegunAlone) {
    TestHost host;
    // Four times the automatic width plus 4, so that plenty of rows are still waiting when the
    // stop comes. With 4 hardware threads the width is 8, which makes 36 rows.
    const std::size_t rows = 4 * CheckRun::parallelWidth(SettingsValues{}, 1000) + 4;
    for (std::size_t i = 0; i < rows; ++i) {
        host.append("http://ok:" + std::to_string(i));
        // The earlier result is a marker: a row that still shows it was neither reset nor probed.
        host.list.setResult(i, RowStatus::Failed, "earlier");
    }

    std::atomic<int> probes{0};
    host.check(settings(), answerAtOnce([&](const ProbeRequest&) {
                   // "STOP" while the first probe runs: every other probe under
                   // way then had started already, one per lane at most.
                   if (probes++ == 0)
                       host.stop->request();
                   return ProbeOutcome::page("page");
               }));

    std::size_t succeeded = 0;
    for (const ProxyRow& row : host.list.rows()) {
        if (row.status == RowStatus::Success) {
            ++succeeded;
        } else {
            // Neither reset nor probed.
            EXPECT_EQ(row.status, RowStatus::Failed) << row.entry.caption();
            EXPECT_EQ(host.list.errorText(row), "earlier") << row.entry.caption();
        }
    }
    // Every probe that began shows its outcome.
    EXPECT_EQ(succeeded, static_cast<std::size_t>(probes.load()));
    std::vector<std::string> events = host.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "finished");
    if (multiThread()) {
        // At most one probe per lane can have begun before the stop, which makes the width the
        // upper bound. The exact number depends on timing.
        EXPECT_LE(static_cast<std::size_t>(probes.load()),
                  CheckRun::parallelWidth(SettingsValues{}, rows));
    } else {
        // The stop comes during the first probe, which still completes and stores its success; the
        // second row never starts.
        EXPECT_EQ(probes.load(), 1);
        EXPECT_EQ(host.list.at(0).status, RowStatus::Success);
        EXPECT_EQ(events, (std::vector<std::string>{"started http://ok:0", "finished"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CheckRunTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Parallel" : "Sequential"; });

TEST(CheckRunWidthTest, AutomaticOrSetWidthNeverAboveTheRows) {
    // hardware_concurrency may return 0 when the number is unknown, and the automatic width must
    // not become 0 with it.
    const std::size_t automatic = 2 * std::max(1u, std::thread::hardware_concurrency());
    struct Case {
        std::int32_t parallelChecks;
        std::size_t rows;
        std::size_t width;
    };
    // A setting of 0 asks for the automatic width. A set width may be far above the automatic one,
    // but neither exceeds the number of rows: 7 checks for 3 rows give 3, and no rows give 0.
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
        values.parallelChecks = c.parallelChecks;
        EXPECT_EQ(CheckRun::parallelWidth(values, c.rows), c.width)
            << c.parallelChecks << " for " << c.rows << " rows";
    }
}

TEST(CheckRunWidthTest, TheOpenFilesLimitLowersTheWidth) {
    struct Case {
        std::size_t width, limit, openNow, fitted;
        bool noted;
    };
    // What fits is the limit less the files open now and a reserve of 96: 1024 - 10 - 96 = 918. A
    // limit of 4202 holds 4096 exactly, and one less gives 4095. In the last case 50 - 10 - 96
    // would fall below zero, which an unsigned size cannot express, so the result has to be held
    // at 1.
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
        // A note is present exactly when the width was lowered.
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
    // stop: pressed when the probes in flight reach width; nullptr: never.
    HeldProbes(std::size_t width, std::shared_ptr<StopSignal> stop)
        : m_width(width), m_stop(std::move(stop)) {}

    // The coroutine reaches the counters through the captured this, also after it has been
    // suspended. Both this object and the returned function therefore have to outlive every probe
    // of the run.
    ProbeFunction probe() {
        return [this](ProbeRequest) -> boost::asio::awaitable<ProbeOutcome> {
            const std::size_t now = ++m_running;
            ++m_started;
            std::size_t most = m_mostAtOnce.load();
            // Raises the stored maximum without a lock. A failed exchange loads the current value
            // into most, so the loop ends as soon as another probe has stored as much: with now at
            // 5 and most at 3, a 6 stored meanwhile ends it without a write.
            while (now > most && !m_mostAtOnce.compare_exchange_weak(most, now))
                ;
            if (now == m_width) {
                // The stop has to be requested before m_full is set. The flag releases the waiting
                // probes, and a lane that finished before the stop was visible could start another
                // row.
                if (m_stop)
                    m_stop->request();
                m_full = true;
            }
            boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
            // Bounded at 30000 waits of 1 ms, so a run that never reaches the width ends after
            // about half a minute or more, with full() false, and does not hang. Waiting on the
            // timer suspends the coroutine and leaves its thread free for other probes.
            for (int i = 0; i < 30000 && !m_full; ++i) {
                timer.expires_after(std::chrono::milliseconds(1));
                co_await timer.async_wait(boost::asio::use_awaitable);
            }
            // Lowered before the outcome is returned, because the lane may then start its next
            // probe at once. Counting down later could show one probe more than the width.
            --m_running;
            co_return ProbeOutcome::page("page");
        };
    }

    std::size_t mostAtOnce() const { return m_mostAtOnce; }
    std::size_t started() const { return m_started; }
    bool full() const { return m_full; }

private:
    const std::size_t m_width;
    const std::shared_ptr<StopSignal> m_stop;
    std::atomic<std::size_t> m_running{0}, m_started{0}, m_mostAtOnce{0};
    std::atomic<bool> m_full{false};
};

// The parameter is the number of parallel checks, always run in parallel mode, even for a width of
// 1.
class CheckRunInFlightTest : public ::testing::TestWithParam<int> {
protected:
    SettingsSource settings() const {
        SettingsValues values = withMode(true);
        values.parallelChecks = GetParam();
        return fixedSettings(values);
    }
    // Returns the captions in list order for comparison with the order of starts. Each row gets an
    // old failure, which stays visible if the run never touches it.
    std::vector<std::string> fill(TestHost& host, std::size_t rows) {
        std::vector<std::string> captions;
        for (std::size_t i = 0; i < rows; ++i) {
            captions.push_back("http://ok:" + std::to_string(i));
            host.append(captions.back());
            host.list.setResult(i, RowStatus::Failed, "earlier");
        }
        return captions;
    }
};

TEST_P(CheckRunInFlightTest, NeverMoreProbesAtOnceAndRowsStartInQueueOrder) {
    const std::size_t width = static_cast<std::size_t>(GetParam());
    TestHost host;
    // More than three full rounds, so lanes have to be refilled, and a last round that is only
    // partly filled when the width is above 2: width 7 gives 23 rows.
    const std::vector<std::string> captions = fill(host, 3 * width + 2);
    HeldProbes probes(width, nullptr);
    host.check(settings(), probes.probe());

    // True only if the width was really reached; without it, the probes would have ended by
    // running out of waits.
    EXPECT_TRUE(probes.full());
    EXPECT_EQ(probes.mostAtOnce(), width);
    EXPECT_EQ(probes.started(), captions.size());
    // Every row is reset as it starts, so this list gives the order of starts, whatever order the
    // probes finish in.
    EXPECT_EQ(host.resets(), captions);
    for (const ProxyRow& row : host.list.rows())
        EXPECT_EQ(row.status, RowStatus::Success) << row.entry.caption();
    EXPECT_EQ(host.events().back(), "finished");
}

TEST_P(CheckRunInFlightTest, StopLetsTheProbesInFlightFinishAndStartsNoMore) {
    const std::size_t width = static_cast<std::size_t>(GetParam());
    TestHost host;
    const std::vector<std::string> captions = fill(host, 3 * width + 2);
    HeldProbes probes(width, host.stop);
    host.check(settings(), probes.probe());

    // Exactly the probes that filled the lanes: none of them could finish before the stop was
    // requested, so no lane was free to start another.
    EXPECT_EQ(probes.started(), width);
    for (std::size_t i = 0; i < captions.size(); ++i) {
        const ProxyRow& row = host.list.at(i);
        // Rows start in queue order, so the ones in flight at the stop are the first of the list.
        if (i < width) {
            EXPECT_EQ(row.status, RowStatus::Success) << row.entry.caption();
        } else {
            EXPECT_EQ(row.status, RowStatus::Failed) << row.entry.caption();
            EXPECT_EQ(host.list.errorText(row), "earlier") << row.entry.caption();
        }
    }
    EXPECT_EQ(host.events().back(), "finished");
}

// A row edited before its turn is checked as it reads then; one edited after
// its start keeps the entry it started with.
TEST(RunRowsTest, FollowTheIdentitiesGiven) {
    ProxyList list;
    std::vector<RowId> ids;
    for (const char* caption : {"a", "b", "c", "d"})
        ids.push_back(list.appendEntry(ProxyEntry::fromCaption(caption)));
    // A position in the list, not an identity: it removes "b", while ids[1] stays in the vector as
    // an identity that no longer has a row.
    const std::size_t doomed[] = {1};
    list.removeRows(doomed);
    const struct {
        std::vector<RowId> asked;
        std::vector<std::string> taken;
    } cases[] = {
        {{ids[0], ids[2], ids[3]}, {"a", "c", "d"}},
        {{ids[3], ids[0], ids[2]}, {"d", "a", "c"}}, // out of list order
        {{ids[0], ids[1], ids[3]}, {"a", "d"}},      // a deleted row
        {{ids[2], ids[2], ids[0]}, {"c", "c", "a"}}, // the same row twice
        {{ids[3] + 1, ids[0]}, {"a"}},               // an identity never given
        {{}, {}},
    };
    // The result follows the order asked for, repeats included, and leaves out identities that
    // have no row.
    for (const auto& c : cases) {
        std::vector<std::string> taken;
        for (const RunRow& row : runRowsOf(list, c.asked))
            taken.push_back(row.entry.caption());
        EXPECT_EQ(taken, c.taken);
    }
    // A host too long to be a name goes into the queue only as far as it
    // still fails the same way; credentials beside a short host and an entry
    // whose protocol is decided at its check go whole.
    const std::string longHost(100'000, 'h');
    const std::string longPassword(1'000, 'p');
    ProxyList odd;
    odd.appendEntry(ProxyEntry(Protocol::Socks5, longHost + ":1080:user:secret"));
    odd.appendEntry(ProxyEntry(Protocol::Http, "192.0.2.7:8080:user:" + longPassword));
    odd.appendEntry(ProxyEntry::fromCaption(longHost + ":8080"));
    const std::vector<RunRow> taken = runRowsOf(odd);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].entry.protocol(), Protocol::Socks5);
    // One character more than the longest possible name is kept, so the shortened host is still
    // too long and cannot pass for a valid one.
    EXPECT_EQ(taken[0].entry.fields().host, longHost.substr(0, longestHostName + 1));
    EXPECT_EQ(taken[1].entry, odd.at(1).entry);
    EXPECT_EQ(taken[2].entry, odd.at(2).entry);

    std::vector<std::string> all;
    // Without a list of identities, all remaining rows are taken in list order.
    for (const RunRow& row : runRowsOf(list))
        all.push_back(row.entry.caption());
    EXPECT_EQ(all, (std::vector<std::string>{"a", "c", "d"}));
}

TEST(CheckRunQueueTest, EditsBeforeARowsTurnReachItsProbe) {
    TestHost host;
    host.append("http://ok:1");
    host.append("http://ok:2");
    // The test keeps its own share of the queue, so that the probe below can edit entries while
    // the run is taking rows from it.
    auto queue = std::make_shared<RunQueue>(host.rowsOf(host.list.allIds()));
    const RowId first = host.list.at(0).id;
    const RowId second = host.list.at(1).id;
    // Needs no lock: the run is sequential, and the test reads the vector only after wait has
    // returned.
    std::vector<std::pair<Protocol, std::string>> probed;
    CheckRun run({queue, fixedSettings(withMode(false)), host.stop,
                  answerAtOnce([&](const ProbeRequest& request) {
                      if (request.port == "1") {
                          // This edit comes too late for the first row, whose request has already
                          // been made, so port 9 is never probed. The edit of the second row comes
                          // before its turn and changes both protocol and port.
                          queue->replaceEntry(first, ProxyEntry::fromCaption("http://ok:9"));
                          queue->replaceEntry(second, ProxyEntry::fromCaption("socks4://ok:3"));
                      }
                      probed.emplace_back(request.protocol, request.port);
                      return ProbeOutcome::page("page");
                  })},
                 host);
    run.start();
    run.wait();
    EXPECT_EQ(probed, (std::vector<std::pair<Protocol, std::string>>{{Protocol::Http, "1"},
                                                                     {Protocol::Socks4, "3"}}));
}

// An abort ends the run at once: the probes under way are abandoned, their rows
// stay as their start left them, and the run's end is not reported.
TEST(CheckRunAbortTest, AbortAbandonsTheProbesUnderWay) {
    TestHost host;
    for (int i = 0; i < 20; ++i)
        host.append("http://ok:" + std::to_string(i));
    std::atomic<int> started{0};
    SettingsValues values = withMode(true);
    values.parallelChecks = 4;
    auto queue = std::make_shared<RunQueue>(host.rowsOf(host.list.allIds()));
    CheckRun run({queue, fixedSettings(values), host.stop,
                  [&](ProbeRequest) -> boost::asio::awaitable<ProbeOutcome> {
                      ++started;
                      // Longer than any test may take: only the abort ends it.
                      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
                      timer.expires_after(std::chrono::hours(1));
                      co_await timer.async_wait(boost::asio::use_awaitable);
                      co_return ProbeOutcome::page("page");
                  }},
                 host);
    run.start();
    // Waits until all four lanes are busy. An earlier abort could leave fewer than four probes
    // started, and the exact counts below would not hold.
    while (started.load() < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run.abort();
    run.wait();

    // Abandoning the four probes must not let their lanes go on to a fifth row.
    EXPECT_EQ(started.load(), 4);
    const std::vector<std::string> events = host.events();
    // One "started" event for each of the four rows under way, and nothing for the other sixteen.
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(std::count(events.begin(), events.end(), "finished"), 0);
    // Holds for both kinds of row: the four begun were reset at their start and got no outcome,
    // and the sixteen others were never checked.
    for (const ProxyRow& row : host.list.rows())
        EXPECT_EQ(row.status, RowStatus::NotChecked) << row.entry.caption();
}

// Width 1 leaves no room for overlap, 7 makes lanes take turns, and 500 holds many probes in
// flight together, with 1502 rows in the queue.
INSTANTIATE_TEST_SUITE_P(Widths, CheckRunInFlightTest, ::testing::Values(1, 7, 500));

} // namespace
} // namespace sievegate
