#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sievegate {

// When a pool checks a proxy again, and when it lets one go. Times are
// seconds.
struct PoolSchedule {
    // A working proxy is due again after this.
    std::int64_t interval = 30 * 60;
    // A failing one waits the interval times its failures in a row, up to this.
    std::int64_t backoffCap = 24 * 60 * 60;
    // Removed after this many failures in a row; nullopt: never.
    std::optional<std::int64_t> dropAfter;

    // When a proxy checked at checkedAt, now failing failuresInRow times in a
    // row (0: it worked), is due again.
    std::int64_t nextDue(std::int64_t checkedAt, std::int64_t failuresInRow) const;
    bool drops(std::int64_t failuresInRow) const {
        return dropAfter && failuresInRow >= *dropAfter;
    }
};

// The latency smoothed over the checks that worked: each new one weighs a
// quarter, so one slow answer moves it without hiding the record.
std::int64_t smoothedLatency(std::optional<std::int64_t> previous, std::int64_t latest);

// "90", "90s", "10m", "2h", "7d" in seconds; nullopt for anything else, for 0
// and for more than ten years.
std::optional<std::int64_t> durationSeconds(std::string_view text);

} // namespace sievegate
