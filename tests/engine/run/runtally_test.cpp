// The counts of a run as its rows finish: outcomes by error text, the working
// rows' latencies, countries, anonymity and sources.
#include "engine/run/runtally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sievegate {

namespace {

// Builds the facts of a working row from only the fields these tests vary. The latency is in
// microseconds, so 5000 is 5 ms, and a negative one stands for a row that was not timed.
ProxyFacts factsOf(std::int64_t latency, std::string country = {},
                   Anonymity anonymity = Anonymity::Unknown) {
    ProxyFacts facts;
    facts.timings.firstByte = latency;
    facts.country = std::move(country);
    facts.anonymity = anonymity;
    return facts;
}

// Turns the counts into plain pairs, so that one comparison checks names, numbers and order
// together.
std::vector<std::pair<std::string, std::size_t>> pairs(const std::vector<RunTally::Count>& counts) {
    std::vector<std::pair<std::string, std::size_t>> result;
    for (const RunTally::Count& count : counts)
        result.emplace_back(count.name, count.count);
    return result;
}

} // namespace

TEST(RunTallyTest, OutcomesAreCountedByErrorTextLargestFirst) {
    RunTally tally;
    const ProxyFacts working = factsOf(5000);
    // Failed rows bring a null pointer for the facts, as they have none to count.
    for (int i = 0; i < 5; ++i)
        tally.add(RowStatus::Failed, "Connection refused.", nullptr);
    for (int i = 0; i < 3; ++i)
        tally.add(RowStatus::Failed, "Read timed out.", nullptr);
    // Working rows come with an empty error text but are listed under "Success".
    for (int i = 0; i < 2; ++i)
        tally.add(RowStatus::Success, "", &working);
    // These two tie at one row each and are added against the alphabet, so the expected order
    // shows that equal counts are sorted by name, not by arrival.
    tally.add(RowStatus::Failed, "Socks server did not respond.", nullptr);
    tally.add(RowStatus::Failed, "Empty response.", nullptr);
    EXPECT_EQ(tally.rows(), 12u);
    EXPECT_EQ(tally.working(), 2u);
    using Outcomes = std::vector<std::pair<std::string, std::size_t>>;
    // "Other" takes one of the four places in the shortened list: 1 + 1 = 2 rows go into it, and 5
    // + 3 + 2 + 2 is still 12.
    EXPECT_EQ(pairs(tally.outcomes()), (Outcomes{{"Connection refused.", 5},
                                                 {"Read timed out.", 3},
                                                 {"Success", 2},
                                                 {"Empty response.", 1},
                                                 {"Socks server did not respond.", 1}}));
    // Cut to four: the smallest are summed as "Other", the total stays.
    EXPECT_EQ(
        pairs(tally.outcomes(4)),
        (Outcomes{
            {"Connection refused.", 5}, {"Read timed out.", 3}, {"Success", 2}, {"Other", 2}}));
}

TEST(RunTallyTest, WorkingRowsAreCountedByCountryAnonymityAndSource) {
    RunTally tally;
    const ProxyFacts de = factsOf(1000, "DE", Anonymity::Elite);
    const ProxyFacts nl = factsOf(1000, "NL", Anonymity::Transparent);
    const ProxyFacts unknown = factsOf(-1);
    // The last argument is the index of the row's source. Index 1 is left out on purpose of the
    // check on gaps below.
    tally.add(RowStatus::Success, "", &de, 0);
    tally.add(RowStatus::Success, "", &de, 2);
    tally.add(RowStatus::Success, "", &nl, 2);
    tally.add(RowStatus::Success, "", &unknown, 2);
    tally.add(RowStatus::Failed, "Read timed out.", nullptr, 0);
    tally.add(RowStatus::Failed, "Read timed out.", nullptr, 0);
    using Countries = std::vector<std::pair<std::string, std::size_t>>;
    // The row without a country is counted under the empty name, which sorts before "NL" at the
    // same count.
    EXPECT_EQ(pairs(tally.countries()), (Countries{{"DE", 2}, {"", 1}, {"NL", 1}}));
    // The four numbers add up to the four working rows; the two failed ones have no anonymity to
    // count.
    EXPECT_EQ(tally.anonymity(), (std::array<std::size_t, 4>{1, 1, 0, 2}));
    // The list reaches up to the highest index seen, 2, so source 1 has an entry with no rows.
    ASSERT_EQ(tally.sources().size(), 3u);
    // One working row and two failed ones.
    EXPECT_EQ(tally.sources()[0].rows, 3u);
    EXPECT_EQ(tally.sources()[0].working, 1u);
    EXPECT_EQ(tally.sources()[1].rows, 0u);
    EXPECT_EQ(tally.sources()[2].rows, 3u);
    EXPECT_EQ(tally.sources()[2].working, 3u);
    // The row without a latency is not timed.
    EXPECT_EQ(tally.latencyRows(), 3u);
}

TEST(RunTallyTest, LatencyPercentilesAndHistogram) {
    RunTally tally;
    // Without a timed row there is no percentile, told by -1, and there are no bars.
    EXPECT_EQ(tally.latencyPercentile(0.5), -1);
    EXPECT_TRUE(tally.latencyHistogram(20).empty());
    // 1 ms to 100 ms in steps of 1 ms, and one row of a minute.
    std::vector<ProxyFacts> facts;
    // The extra 20 µs return in the expected values: the 51st row has 51 * 1000 + 20 = 51'020.
    for (int ms = 1; ms <= 100; ++ms)
        facts.push_back(factsOf(ms * 1000 + 20));
    facts.push_back(factsOf(60'000'000));
    for (const ProxyFacts& f : facts)
        tally.add(RowStatus::Success, "", &f);
    // The tally answers from bins, so a percentile may be off by the width allowed in "within".
    // Half of 101 rows is 50.5, which leads to the 51st.
    const struct {
        double fraction;
        std::int64_t expected;
        std::int64_t within;
    } cases[] = {
        {0.5, 51'020, 100},   // the 51st of 101
        {0.9, 91'020, 100},   // the 91st
        {0.0, 1'020, 100},    // the fastest
        {1.0, 10'000'000, 0}, // the slowest lies beyond the last bin's start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_NEAR(static_cast<double>(tally.latencyPercentile(c.fraction)),
                    static_cast<double>(c.expected), static_cast<double>(c.within));
    }
    const std::vector<RunTally::LatencyBar> bars = tally.latencyHistogram(20);
    ASSERT_FALSE(bars.empty());
    EXPECT_LE(bars.size(), 20u);
    std::size_t total = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        total += bars[i].count;
        EXPECT_EQ(bars[i].from, i == 0 ? 0 : bars[i - 1].to);
        // The first bar starts at 0, so its end is also the common width.
        EXPECT_EQ(bars[i].to - bars[i].from, bars[0].to); // of equal width
    }
    // Every row is in a bar; the minute-long one in the last.
    EXPECT_EQ(total, 101u);
    EXPECT_GE(bars.back().to, 100'000);
    EXPECT_GE(bars.back().count, 1u);
}

} // namespace sievegate
