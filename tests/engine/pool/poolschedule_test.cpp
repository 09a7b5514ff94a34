/*
 * Checks the arithmetic that decides when a proxy is checked again, when it is dropped, and how
 * its latency and latest outcomes are summed up. These are plain values and functions, so the
 * tests need no pool, file or clock: times are passed in as numbers of seconds. Tables of cases
 * cover the limits as well as the ordinary values.
 */
#include "engine/export/recentchecks.h"
#include "engine/pool/poolschedule.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace sievegate {
namespace {

TEST(PoolScheduleTest, AWorkingProxyWaitsTheIntervalAndAFailingOneBacksOffUpToTheCap) {
    const PoolSchedule schedule{.interval = 600, .backoffCap = 3600, .dropAfter = 3};
    struct Case {
        std::int64_t failuresInRow;
        std::int64_t wait;
    };
    // The wait doubles from the second failure on: 600, then 1200, then 2400, and 4800 is cut to
    // the cap of 3600. The largest count shows that the doubling must stop at the cap and not
    // overflow.
    for (const Case& c : {Case{0, 600}, Case{1, 600}, Case{2, 1200}, Case{6, 3600}, Case{7, 3600},
                          Case{std::numeric_limits<std::int64_t>::max(), 3600}}) {
        SCOPED_TRACE(c.failuresInRow);
        EXPECT_EQ(schedule.nextDue(1000, c.failuresInRow), 1000 + c.wait);
    }
    EXPECT_FALSE(schedule.drops(2));
    EXPECT_TRUE(schedule.drops(3));
    EXPECT_FALSE(PoolSchedule{}.drops(1000000)) << "no drop unless asked for";
    // A cap below the interval never makes a failing proxy come sooner than a
    // working one.
    EXPECT_EQ((PoolSchedule{.interval = 600, .backoffCap = 60, .dropAfter = {}}.nextDue(0, 5)),
              600);
}

TEST(PoolScheduleTest, DurationsTakeASuffixAndRefuseZeroAndNonsense) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    // The last case is refused for its size, though its product with 86400 would still fit in 64
    // bits.
    for (const Case& c :
         {Case{"90", 90}, Case{"90s", 90}, Case{"10m", 600}, Case{"2h", 7200}, Case{"7d", 604800},
          Case{"0", std::nullopt}, Case{"", std::nullopt}, Case{"m", std::nullopt},
          Case{"-5m", std::nullopt}, Case{"1.5h", std::nullopt}, Case{"10 m", std::nullopt},
          Case{"5w", std::nullopt}, Case{"99999999999d", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(durationSeconds(c.text), c.seconds);
    }
}

TEST(PoolScheduleTest, SmoothedLatencyFollowsSlowly) {
    EXPECT_EQ(smoothedLatency(std::nullopt, 800), 800);
    EXPECT_EQ(smoothedLatency(800, 800), 800);
    // A new value moves the average by a quarter of the difference: 800 + (1600 - 800) / 4 = 1000.
    EXPECT_EQ(smoothedLatency(800, 1600), 1000);
}

TEST(RecentChecksTest, KeepsTheLastTenOutcomesOldestFirst) {
    RecentChecks recent;
    EXPECT_EQ(recent.count(), 0);
    EXPECT_EQ(recent.uptimeText(), "");
    // withCheck returns the new state, so the result has to be assigned back.
    recent = recent.withCheck(false);
    EXPECT_EQ(recent.outcomesText(), "-") << "one failed check is not no check";
    EXPECT_EQ(recent.uptimeText(), "0/1");
    for (int i = 0; i < 9; ++i)
        recent = recent.withCheck(true);
    EXPECT_EQ(recent.outcomesText(), "-+++++++++");
    EXPECT_EQ(recent.uptimeText(), "9/10");
    recent = recent.withCheck(true);
    EXPECT_EQ(recent.outcomesText(), "++++++++++") << "the oldest falls out";
    recent = recent.withCheck(false);
    EXPECT_EQ(recent.uptimeText(), "9/10");
    EXPECT_DOUBLE_EQ(recent.uptime(), 0.9);
    EXPECT_EQ(RecentChecks::fromValue(recent.value()), recent);
    // Zero, a negative number and one with a bit far too high are no valid record, and each reads
    // as no checks at all.
    for (std::int64_t stored : {std::int64_t(0), std::int64_t(-3), std::int64_t(1) << 40})
        EXPECT_EQ(RecentChecks::fromValue(stored).count(), 0) << stored;
}

} // namespace
} // namespace sievegate
