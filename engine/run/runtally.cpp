/*
 * Counts finished rows one at a time into running totals, hash maps by text and latency bins of
 * fixed size, so that a question about the run is answered from the totals without going back to
 * the rows. The writer is add; percentiles walk the bins, the histogram takes its scale from the
 * 99th percentile, and the outcome and country lists share one sorting step. Nothing here locks,
 * so the caller must keep add apart from the readers.
 */
#include "engine/run/runtally.h"

#include <algorithm>
#include <cmath>

namespace sievegate {

namespace {

// Latencies go into fine bins: a tenth of a millisecond wide below 100 ms,
// a millisecond wide up to 10 s, and one bin for anything slower.
constexpr std::int64_t fineLimit = 100'000;      // microseconds
constexpr std::int64_t coarseLimit = 10'000'000; // microseconds
constexpr std::size_t fineBins = fineLimit / 100;
// 1000 fine bins, 9900 coarse ones and the slow bin make 10901.
constexpr std::size_t binCount = fineBins + (coarseLimit - fineLimit) / 1000 + 1;

// Needs a latency of at least 0, which add checks first. 99'999 falls in bin 999, 100'000 in bin
// 1000 and everything from 10'000'000 in bin 10900.
std::size_t latencyBin(std::int64_t microseconds) {
    if (microseconds < fineLimit)
        return static_cast<std::size_t>(microseconds / 100);
    if (microseconds < coarseLimit)
        return fineBins + static_cast<std::size_t>((microseconds - fineLimit) / 1000);
    return binCount - 1;
}

// The inverse of latencyBin, giving the lowest latency of a bin; both must change together.
std::int64_t binStart(std::size_t bin) {
    if (bin < fineBins)
        return static_cast<std::int64_t>(bin) * 100;
    return fineLimit + static_cast<std::int64_t>(bin - fineBins) * 1000;
}

// A bar width of 1, 2 or 5 times a power of ten microseconds, at least wanted.
std::int64_t roundWidth(std::int64_t wanted) {
    std::int64_t power = 1;
    // Tries 1, 2, 5, 10, 20, 50 and so on: 3000 wanted gives 5000.
    while (true) {
        for (std::int64_t step : {1, 2, 5})
            if (step * power >= wanted)
                return step * power;
        power *= 10;
    }
}

} // namespace

void RunTally::add(RowStatus status, std::string_view error, const ProxyFacts* facts,
                   std::size_t source) {
    ++m_rows;
    // The list grows to the highest index seen; sources skipped on the way stand there with zero
    // rows.
    if (source >= m_sources.size())
        m_sources.resize(source + 1);
    ++m_sources[source].rows;
    if (status != RowStatus::Success) {
        // The text is copied only when an error is first seen.
        const auto found = m_errors.find(error);
        if (found != m_errors.end())
            ++found->second;
        else
            m_errors.emplace(std::string(error), 1);
        return;
    }
    ++m_working;
    ++m_sources[source].working;
    // Without facts the row still counts as working, but is missing from anonymity, countries and
    // latencies.
    if (!facts)
        return;
    // The value is used as an index unchecked, so Anonymity must stay within the array's four
    // entries.
    ++m_anonymity[static_cast<std::size_t>(facts->anonymity)];
    if (const auto found = m_countries.find(facts->country); found != m_countries.end())
        ++found->second;
    else
        m_countries.emplace(facts->country, 1);
    // A negative latency means none was measured. The bins are allocated with the first timed row,
    // and their sum always equals m_latencyRows.
    if (facts->latency() >= 0) {
        if (m_latencyBins.empty())
            m_latencyBins.resize(binCount);
        ++m_latencyBins[latencyBin(facts->latency())];
        ++m_latencyRows;
    }
}

std::vector<RunTally::Count> RunTally::largestFirst(const TextCounts& counts, std::size_t limit) {
    std::vector<Count> sorted;
    sorted.reserve(counts.size());
    for (const auto& [name, count] : counts)
        sorted.push_back({name, count});
    // Hash map order is arbitrary; the tie by name keeps the result the same from call to call.
    std::sort(sorted.begin(), sorted.end(), [](const Count& a, const Count& b) {
        return a.count != b.count ? a.count > b.count : a.name < b.name;
    });
    // "Other" takes one of the limit places: with limit 3 and five entries, two stay and three are
    // summed. It comes last even when its sum is the largest.
    if (limit > 0 && sorted.size() > limit) {
        Count other{"Other", 0};
        for (std::size_t i = limit - 1; i < sorted.size(); ++i)
            other.count += sorted[i].count;
        sorted.resize(limit - 1);
        sorted.push_back(std::move(other));
    }
    return sorted;
}

std::vector<RunTally::Count> RunTally::outcomes(std::size_t limit) const {
    TextCounts all = m_errors;
    // Working rows are not in m_errors, so they join a copy of it here.
    if (m_working > 0)
        all[std::string(successName)] += m_working;
    return largestFirst(all, limit);
}

std::vector<RunTally::Count> RunTally::countries(std::size_t limit) const {
    return largestFirst(m_countries, limit);
}

std::int64_t RunTally::latencyPercentile(double fraction) const {
    if (m_latencyRows == 0)
        return -1;
    // The rank of the row at that fraction, counted from 1.
    const auto rank = static_cast<std::size_t>(std::max(
        1.0, std::ceil(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(m_latencyRows))));
    // Half of 5 rows gives rank 3, and the bin where the running sum reaches 3 answers with its
    // middle: 1250 for bin 12. The slow bin has no upper end and answers with its start.
    std::size_t seen = 0;
    for (std::size_t bin = 0; bin < m_latencyBins.size(); ++bin) {
        seen += m_latencyBins[bin];
        if (seen >= rank)
            return bin + 1 < binCount ? (binStart(bin) + binStart(bin + 1)) / 2 : binStart(bin);
    }
    return binStart(binCount - 1);
}

std::vector<RunTally::LatencyBar> RunTally::latencyHistogram(std::size_t bars) const {
    if (m_latencyRows == 0 || bars == 0)
        return {};
    // The added 1 keeps the percentile itself inside the half-open bars; the minimum spreads very
    // fast rows over at least a millisecond.
    const std::int64_t span = std::max<std::int64_t>(latencyPercentile(0.99) + 1, 1000);
    const std::int64_t width =
        roundWidth((span + static_cast<std::int64_t>(bars) - 1) / static_cast<std::int64_t>(bars));
    // Rounding the width up can leave fewer bars than asked for: a span of 1251 in 10 bars wants
    // 126, gets 200 and uses 7.
    const auto used = static_cast<std::size_t>((span + width - 1) / width);
    std::vector<LatencyBar> histogram(used);
    for (std::size_t i = 0; i < used; ++i)
        histogram[i] = {static_cast<std::int64_t>(i) * width,
                        static_cast<std::int64_t>(i + 1) * width, 0};
    // A bin goes whole into the bar where it starts; those past the end go into the last bar.
    for (std::size_t bin = 0; bin < m_latencyBins.size(); ++bin)
        if (m_latencyBins[bin] > 0)
            histogram[std::min(used - 1, static_cast<std::size_t>(binStart(bin) / width))].count +=
                m_latencyBins[bin];
    return histogram;
}

} // namespace sievegate
