#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/facts/proxyfacts.h"
#include "engine/list/proxylist.h"

namespace sievegate {

// The counts of a run's rows, gathered as their results come: the outcome by
// error text, the working rows' latencies, countries and anonymity, and the
// rows and working rows of each source the list was loaded from. Adding a
// row costs a few look-ups; reading the counts never walks the rows, so a run
// of a million rows tells of itself at once.
class RunTally {
public:
    // The outcome of working rows, among the error texts.
    static constexpr std::string_view successName = "Success";

    struct Count {
        std::string name;
        std::size_t count = 0;
    };
    struct SourceCount {
        std::size_t rows = 0;
        std::size_t working = 0;
    };
    // Rows whose latency lies in [from, to) microseconds.
    struct LatencyBar {
        std::int64_t from = 0;
        std::int64_t to = 0;
        std::size_t count = 0;
    };

    // One finished row: its status and error text; facts: a working row's,
    // or null; source: where the row was loaded from (an index the caller
    // keeps the names of).
    void add(RowStatus status, std::string_view error, const ProxyFacts* facts,
             std::size_t source = 0);

    std::size_t rows() const { return m_rows; }
    std::size_t working() const { return m_working; }

    // "Success" and each error text with its rows, largest first (equal counts
    // by name); at most limit entries, the smallest ones then summed up as
    // "Other" (limit 0: all).
    std::vector<Count> outcomes(std::size_t limit = 0) const;
    // The working rows by ISO country code ("" for unknown), largest first;
    // limit as for outcomes.
    std::vector<Count> countries(std::size_t limit = 0) const;
    // The working rows by anonymity, indexed by Anonymity.
    const std::array<std::size_t, 4>& anonymity() const { return m_anonymity; }
    // Per source index, up to the highest one a row came from.
    const std::vector<SourceCount>& sources() const { return m_sources; }

    // The working rows that have a latency.
    std::size_t latencyRows() const { return m_latencyRows; }
    // The latency below which this fraction (0..1) of the timed rows lie, in
    // microseconds, to within a tenth of a millisecond below 100 ms and a
    // millisecond up to 10 s; -1 when no row has a latency.
    std::int64_t latencyPercentile(double fraction) const;
    // The latencies as bars of equal width from 0 to past the 99th
    // percentile; the last bar also holds every slower row.
    std::vector<LatencyBar> latencyHistogram(std::size_t bars) const;

private:
    // Heterogeneous look-up: an error text finds its count without a copy.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    using TextCounts = std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>>;
    static std::vector<Count> largestFirst(const TextCounts& counts, std::size_t limit);

    std::size_t m_rows = 0;
    std::size_t m_working = 0;
    TextCounts m_errors;
    TextCounts m_countries;
    std::array<std::size_t, 4> m_anonymity{};
    std::vector<SourceCount> m_sources;
    // Latencies in fine bins (latencyBin), and how many there are.
    std::vector<std::size_t> m_latencyBins;
    std::size_t m_latencyRows = 0;
};

} // namespace sievegate
