/*
 * Holds the pool's arithmetic on time: when a proxy is due again, how latency is averaged and how
 * a duration is read from text.
 */
#include "engine/pool/poolschedule.h"

#include <algorithm>
#include <charconv>

namespace sievegate {

std::int64_t PoolSchedule::nextDue(std::int64_t checkedAt, std::int64_t failuresInRow) const {
    if (failuresInRow <= 0)
        return checkedAt + interval;
    // With the defaults, 3 failures wait 5400 seconds, and from 48 on the wait is the full day.
    const std::int64_t cap = std::max(backoffCap, interval);
    // Compared before multiplying, so that a long record can't overflow.
    const std::int64_t wait = failuresInRow > cap / std::max<std::int64_t>(interval, 1)
                                  ? cap
                                  : std::min(cap, interval * failuresInRow);
    return checkedAt + wait;
}

std::int64_t smoothedLatency(std::optional<std::int64_t> previous, std::int64_t latest) {
    if (!previous)
        return latest;
    // Adding 2 rounds to the nearest: 101 followed by 200 gives 505 / 4 = 126.
    return (*previous * 3 + latest + 2) / 4;
}

std::optional<std::int64_t> durationSeconds(std::string_view text) {
    std::int64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 's':
            unit = 1;
            break;
        case 'm':
            unit = 60;
            break;
        case 'h':
            unit = 60 * 60;
            break;
        case 'd':
            unit = 24 * 60 * 60;
            break;
        default:
            // Zero marks a text without a unit letter; it is then parsed whole, so "90" counts as
            // seconds and "10x" fails at the x.
            unit = 0;
            break;
        }
        if (unit != 0)
            text.remove_suffix(1);
        else
            unit = 1;
    }
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    constexpr std::int64_t tenYears = std::int64_t(10) * 366 * 24 * 60 * 60;
    // Dividing the limit avoids an overflow in the product: "3660d" is accepted and "3661d" is
    // not.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || count <= 0 ||
        count > tenYears / unit)
        return std::nullopt;
    return count * unit;
}

} // namespace sievegate
