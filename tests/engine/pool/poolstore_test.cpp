/*
 * Runs the pool against a real file in a scratch folder and follows what it remembers of each
 * proxy. Entries and check outcomes go in through add and record, and the tests read them back
 * through forEach, sourceReports and poolHistoryOf. Times are small numbers passed in by hand, so
 * due times and back-off can be worked out exactly. The order of the record calls matters, since
 * failures in a row, the average latency and the last known facts build on the calls before.
 */
#include "engine/pool/poolhistory.h"
#include "engine/pool/poolstore.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sievegate {
namespace {

using testsupport::ScratchFolder;

ProxyEntry http(std::string_view address) {
    return ProxyEntry(Protocol::Http, address);
}

// The exit address decides how full the facts are: with one, a grade and a country come along;
// without one, only the latency is set. Tests use the second form to see whether older facts
// survive a check that learned less.
PoolOutcome worked(std::string_view address, std::int64_t at, std::int64_t latency = 5000,
                   std::string exitAddress = {}) {
    ProxyFacts facts;
    facts.timings.firstByte = latency;
    facts.exitAddress = std::move(exitAddress);
    // Tests the member and not the parameter, which has been moved from by now.
    if (!facts.exitAddress.empty()) {
        facts.anonymity = Anonymity::Elite;
        facts.country = "DE";
    }
    return {http(address), true, {}, facts, at};
}

PoolOutcome failed(std::string_view address, std::int64_t at,
                   std::string error = "Connection refused.") {
    return {http(address), false, std::move(error), std::nullopt, at};
}

// Reads the whole pool, as the empty filter leaves nothing out. The keys are captions in the
// spelling the pool kept, so a lookup must use the spelling that was added first. The result is a
// copy taken at that moment: after another record call it has to be fetched again.
std::map<std::string, ProxyRecord> recordsOf(PoolStore& pool) {
    std::map<std::string, ProxyRecord> records;
    pool.forEach(
        {}, [&](const ProxyRecord& record) { records.emplace(record.entry.caption(), record); });
    return records;
}

class PoolStoreTest : public ::testing::Test {
protected:
    // Must stay declared before m_file, whose initialiser uses it. The tests keep their PoolStore
    // as a local variable, so it is destroyed before this folder is.
    ScratchFolder m_folder;
    std::string m_file = m_folder / "pool.db";
};

TEST_F(PoolStoreTest, AProxyIsTheSameByProtocolHostWithoutCasePortWithoutZerosAndCredentials) {
    PoolStore pool(m_file);
    const std::vector<ProxyEntry> entries{
        http("Example.org:8080"),
        http("example.ORG:08080"),                        // same
        ProxyEntry(Protocol::Socks5, "example.org:8080"), // another protocol
        http("example.org:8081"),                         // another port
        http("example.org:8080:user:pass"),               // credentials
        http("example.org:8080:user:Pass"),               // credentials keep their case
        http("example.org:8080:user:pass"),               // same
    };
    // Seven entries make five proxies: the second repeats the first, and the last repeats the
    // fifth despite the different case of the user's host-free part being kept apart in the sixth.
    const auto counts = pool.add(entries, std::nullopt, 100);
    EXPECT_EQ(counts.added, 5);
    EXPECT_EQ(counts.known, 2);
    EXPECT_EQ(pool.size(), 5);
    // The entry is kept as it first came, credentials included.
    const auto records = recordsOf(pool);
    EXPECT_TRUE(records.contains("http://Example.org:8080"));
    EXPECT_TRUE(records.contains("http://example.org:8080:user:Pass"));
    // A check of the other spelling is recorded on the same proxy.
    pool.record(std::vector{worked("EXAMPLE.org:0008080", 200)}, {});
    EXPECT_EQ(recordsOf(pool).at("http://Example.org:8080").history.checks, 1);
    EXPECT_EQ(pool.size(), 5);
}

TEST_F(PoolStoreTest, RemembersEachProxysRecordThroughChecks) {
    PoolStore pool(m_file);
    const PoolSchedule schedule{.interval = 600, .backoffCap = 3600, .dropAfter = {}};
    pool.add(std::vector{http("10.0.0.1:80")}, std::nullopt, 100);
    EXPECT_EQ(recordsOf(pool).at("http://10.0.0.1:80").status, RowStatus::NotChecked);
    EXPECT_EQ(pool.nextDue(), 100) << "a new proxy is due at once";

    // Only this check brings an exit address. The next one works without it, so the facts expected
    // below come from two different checks.
    pool.record(std::vector{worked("10.0.0.1:80", 1000, 4000, "192.0.2.7")}, schedule);
    pool.record(std::vector{worked("10.0.0.1:80", 2000, 8000)}, schedule);
    pool.record(std::vector{failed("10.0.0.1:80", 3000, "Read timed out.")}, schedule);
    pool.record(std::vector{failed("10.0.0.1:80", 4000, "Socket Error # 10061")}, schedule);

    const ProxyRecord record = recordsOf(pool).at("http://10.0.0.1:80");
    EXPECT_EQ(record.status, RowStatus::Failed);
    EXPECT_EQ(record.lastError, "Socket Error # 10061");
    const RowHistory& history = record.history;
    EXPECT_EQ(history.firstSeen, 100);
    EXPECT_EQ(history.lastChecked, 4000);
    EXPECT_EQ(history.lastWorking, 2000);
    EXPECT_EQ(history.checks, 4);
    EXPECT_EQ(history.successes, 2);
    EXPECT_EQ(history.failuresInRow, 2);
    EXPECT_EQ(history.recent.outcomesText(), "++--");
    // The two working checks give 4000 + (8000 - 4000) / 4 = 5000, and the failures leave the
    // average alone.
    EXPECT_EQ(history.smoothedLatency, 5000);
    // Two failures in a row double the interval once, so the proxy last checked at 4000 is due at
    // 5200.
    EXPECT_EQ(history.nextDue, 4000 + 2 * 600) << "backs off by its failures in a row";
    // The last known facts stay through the failures: the latency of the last
    // check that worked, the exit address and grade of the last that had one.
    ASSERT_TRUE(record.facts);
    EXPECT_EQ(record.facts->latency(), 8000);
    EXPECT_EQ(record.facts->exitAddress, "192.0.2.7");
    EXPECT_EQ(record.facts->anonymity, Anonymity::Elite);
    EXPECT_EQ(record.facts->country, "DE");

    // One working check ends the back-off: the error is cleared, the row of failures starts again
    // at 0, and the next check is due after the plain interval, at 5000 + 600.
    pool.record(std::vector{worked("10.0.0.1:80", 5000)}, schedule);
    const ProxyRecord back = recordsOf(pool).at("http://10.0.0.1:80");
    EXPECT_EQ(back.status, RowStatus::Success);
    EXPECT_EQ(back.lastError, "");
    EXPECT_EQ(back.history.failuresInRow, 0);
    EXPECT_EQ(back.history.nextDue, 5600);
}

TEST_F(PoolStoreTest, DueSelectionAndDroppingAfterFailuresInARow) {
    PoolStore pool(m_file);
    const PoolSchedule schedule{.interval = 100, .backoffCap = 1000, .dropAfter = 3};
    // None of these proxies was added beforehand; record itself creates the rows.
    pool.record(
        std::vector{worked("10.0.0.1:80", 0), failed("10.0.0.2:80", 0), failed("10.0.0.3:80", 0)},
        schedule);
    // The second failure in a row waits 2 * 100 from time 100, so this proxy is due at 300 while
    // the other two are due at 100.
    pool.record(std::vector{failed("10.0.0.3:80", 100)}, schedule);
    // A proxy whose due time equals the time asked for counts as due, as the steps at 100 and 300
    // show. The vectors are compared in order too, so the sequence in which forEach visits the
    // rows matters.
    const auto dueAt = [&](std::int64_t time) {
        std::vector<std::string> due;
        pool.forEach({.dueAt = time},
                     [&](const ProxyRecord& record) { due.push_back(record.entry.caption()); });
        return due;
    };
    EXPECT_EQ(dueAt(99), std::vector<std::string>{});
    EXPECT_EQ(dueAt(100), (std::vector<std::string>{"http://10.0.0.1:80", "http://10.0.0.2:80"}));
    EXPECT_EQ(dueAt(300), (std::vector<std::string>{"http://10.0.0.1:80", "http://10.0.0.2:80",
                                                    "http://10.0.0.3:80"}));
    // The third failure in a row reaches dropAfter, so the row is removed instead of being given a
    // later due time.
    const auto counts = pool.record(std::vector{failed("10.0.0.3:80", 300)}, schedule);
    EXPECT_EQ(counts.dropped, 1);
    EXPECT_EQ(pool.size(), 2);
    // A proxy that fails its very first checks is not kept either.
    PoolStore::RecordCounts none =
        pool.record(std::vector{failed("10.0.0.9:80", 0)}, PoolSchedule{.dropAfter = 1});
    EXPECT_EQ(none.dropped, 1);
    EXPECT_EQ(pool.size(), 2);
}

TEST_F(PoolStoreTest, SourcesReportWhatTheirProxiesBecame) {
    PoolStore pool(m_file);
    const std::int64_t good = pool.sourceFor("http://lists.example/good.txt", 10);
    const std::int64_t dead = pool.sourceFor("http://lists.example/dead.txt", 10);
    EXPECT_EQ(pool.sourceFor("http://lists.example/good.txt", 20), good) << "one source an address";
    pool.add(std::vector{http("10.0.0.1:80"), http("10.0.0.2:80")}, good, 10);
    pool.noteSourceFetch(good, 2, 2, {}, 10);
    // The address ending in 2 is already known from the first list, so added is 1, yet the proxy
    // now belongs to both sources.
    const auto overlap = pool.add(std::vector{http("10.0.0.2:80"), http("10.0.0.3:80")}, dead, 11);
    pool.noteSourceFetch(dead, 2, overlap.added, "", 11);
    pool.record(std::vector{worked("10.0.0.1:80", 20), worked("10.0.0.2:80", 20),
                            failed("10.0.0.3:80", 20)},
                {});
    // This proxy worked at 20 and fails now, so it still counts in everWorked for both sources but
    // no longer in workingNow.
    pool.record(std::vector{failed("10.0.0.2:80", 30)}, {});

    const auto reports = pool.sourceReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].source.address, "http://lists.example/good.txt");
    EXPECT_EQ(reports[0].proxies, 2);
    EXPECT_EQ(reports[0].workingNow, 1);
    EXPECT_EQ(reports[0].everWorked, 2);
    EXPECT_EQ(reports[1].source.newRows, 1);
    // A shared proxy counts for each of its sources: two here and two above, though the pool holds
    // three.
    EXPECT_EQ(reports[1].proxies, 2);
    EXPECT_EQ(reports[1].workingNow, 0);
    EXPECT_EQ(reports[1].everWorked, 1);
    const auto records = recordsOf(pool);
    EXPECT_EQ(records.at("http://10.0.0.2:80").history.sources,
              (std::vector<std::string>{"http://lists.example/good.txt",
                                        "http://lists.example/dead.txt"}));
}

TEST_F(PoolStoreTest, AListLearnsTheHistoryOfTheProxiesThePoolKnows) {
    PoolStore pool(m_file);
    // Both outcomes of the first proxy go in with one call and are applied in order, which gives
    // one success in two checks.
    pool.record(std::vector{worked("10.0.0.1:80", 100), failed("10.0.0.1:80", 200),
                            failed("10.0.0.2:80", 100)},
                {});
    const std::vector<ProxyEntry> list{
        http("10.0.0.1:0080"),                       // the same proxy, spelt otherwise
        ProxyEntry::fromCaption("10.0.0.2:80"),      // no protocol: the default's
        ProxyEntry(Protocol::Socks5, "10.0.0.1:80"), // another protocol: unknown
        http("10.0.0.1:80"),                         // twice in the list
    };
    // The result has one place for each entry of the list, in the same order, with nothing in it
    // where the pool does not know the proxy. Entries without a protocol are looked up under the
    // one passed here.
    const auto histories = poolHistoryOf(pool, list, Protocol::Http);
    ASSERT_EQ(histories.size(), 4u);
    ASSERT_TRUE(histories[0]);
    EXPECT_EQ(histories[0]->recent.uptimeText(), "1/2");
    EXPECT_EQ(histories[0]->lastWorking, 100);
    ASSERT_TRUE(histories[1]);
    EXPECT_EQ(histories[1]->recent.uptimeText(), "0/1");
    EXPECT_EQ(histories[1]->lastWorking, std::nullopt);
    EXPECT_FALSE(histories[2]);
    ASSERT_TRUE(histories[3]);
    EXPECT_EQ(histories[3]->recent.uptimeText(), "1/2");
}

} // namespace
} // namespace sievegate
