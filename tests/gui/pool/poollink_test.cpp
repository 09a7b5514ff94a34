// The window's pool: a run's results recorded, the history read back for the
// list's rows, proxies loaded through a filter, and a pool that can't be used
// told, never thrown.
#include "gui/pool/poollink.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/pool/poolstore.h"
#include "tests/support/scratchfolder.h"

namespace sievegate {
namespace {

using testsupport::ScratchFolder;

ProxyFacts factsWithLatency(std::int64_t microseconds) {
    ProxyFacts facts;
    facts.timings.firstByte = microseconds;
    return facts;
}

TEST(PoolLinkTest, RecordsARunAndReadsTheRowsHistoryBack) {
    ScratchFolder folder;
    PoolLink link;
    link.setPoolFile(folder / "pool.db");
    // The signals hand their vectors over by reference, which a QSignalSpy
    // can't keep: a receiver takes them.
    int reads = 0;
    std::vector<RowId> ids;
    std::vector<std::optional<PoolRowHistory>> read;
    QObject::connect(&link, &PoolLink::historiesRead, [&](auto& readIds, auto& readHistories) {
        ++reads;
        ids = readIds;
        read = readHistories;
    });
    QSignalSpy failures(&link, &PoolLink::failed);
    const std::vector<ProxyEntry> entries{ProxyEntry(Protocol::Http, "10.0.0.1:80"),
                                          ProxyEntry::fromCaption("10.0.0.2:1080"),
                                          ProxyEntry(Protocol::Socks5, "10.0.0.3:1080")};
    for (int run = 0; run < 2; ++run) {
        link.recordResult(entries[0], Protocol::Socks5, RowStatus::Success, {},
                          factsWithLatency(2000));
        link.recordResult(entries[1], Protocol::Socks5, RowStatus::Failed, "Read timed out.",
                          std::nullopt);
        link.endRecording({1, 2, 3}, entries, Protocol::Socks5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reads == run + 1; }, 10000));
    }
    EXPECT_EQ(failures.count(), 0);
    ASSERT_EQ(ids, (std::vector<RowId>{1, 2, 3}));
    ASSERT_EQ(read.size(), 3u);
    ASSERT_TRUE(read[0] && read[1]);
    EXPECT_EQ(read[0]->recent.uptimeText(), "2/2");
    EXPECT_TRUE(read[0]->lastWorking);
    EXPECT_EQ(read[1]->recent.uptimeText(), "0/2") << "recorded under the default protocol";
    EXPECT_FALSE(read[2]) << "never checked";

    std::optional<std::vector<ProxyEntry>> proxies;
    QObject::connect(&link, &PoolLink::proxiesLoaded, [&](auto& entries) { proxies = entries; });
    PoolFilter working;
    working.rows.workingOnly = true;
    link.loadProxies(working);
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxies.has_value(); }, 10000));
    ASSERT_EQ(proxies->size(), 1u);
    EXPECT_EQ(proxies->front().caption(), "http://10.0.0.1:80");
}

TEST(PoolLinkTest, APoolThatCantBeOpenedIsToldOnceAndTheRunGoesOn) {
    ScratchFolder folder;
    PoolLink link;
    // A folder where the pool should be: it can be neither made nor opened.
    link.setPoolFile(folder.path());
    QSignalSpy failures(&link, &PoolLink::failed);
    int reads = 0;
    QObject::connect(&link, &PoolLink::historiesRead, [&](auto&, auto&) { ++reads; });
    for (int i = 0; i < 3; ++i)
        link.recordResult(ProxyEntry(Protocol::Http, "10.0.0.1:80"), Protocol::Http,
                          RowStatus::Success, {}, std::nullopt);
    EXPECT_EQ(failures.count(), 1);
    EXPECT_NE(failures.first().at(0).toString().indexOf(QStringLiteral("Cannot open the pool")),
              -1);
    link.endRecording({1}, {ProxyEntry(Protocol::Http, "10.0.0.1:80")}, Protocol::Http);
    QTest::qWait(200);
    EXPECT_EQ(reads, 0);

    // No pool set: nothing is recorded, read or told.
    PoolLink none;
    QSignalSpy noneFailures(&none, &PoolLink::failed);
    none.recordResult(ProxyEntry(Protocol::Http, "10.0.0.1:80"), Protocol::Http, RowStatus::Success,
                      {}, std::nullopt);
    none.endRecording({1}, {ProxyEntry(Protocol::Http, "10.0.0.1:80")}, Protocol::Http);
    QTest::qWait(50);
    EXPECT_EQ(noneFailures.count(), 0);
}

} // namespace
} // namespace sievegate
