#pragma once

#include "engine/export/recentchecks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sievegate {

// What a pool remembers of a proxy beyond its last check. Times are seconds
// since the Unix epoch.
struct RowHistory {
    std::int64_t firstSeen = 0;
    std::optional<std::int64_t> lastChecked;
    std::optional<std::int64_t> lastWorking;
    std::int64_t checks = 0;
    std::int64_t successes = 0;
    std::int64_t failuresInRow = 0;
    RecentChecks recent;
    // The latency smoothed over the checks that worked, in microseconds.
    std::optional<std::int64_t> smoothedLatency;
    std::int64_t nextDue = 0;
    // The addresses of the lists that named the proxy.
    std::vector<std::string> sources;
};

// A time as "2026-12-18T10:32:12Z".
std::string utcTimeText(std::int64_t secondsSinceEpoch);

} // namespace sievegate
