/*
 * Keeps a check history in one integer, a marker bit with the outcomes below it. The marker's
 * position gives the length, so m_bits must never be 0.
 */
#include "engine/export/recentchecks.h"

#include <bit>

namespace sievegate {

namespace {

constexpr std::uint32_t outcomeMask = (1u << RecentChecks::capacity) - 1;

} // namespace

RecentChecks RecentChecks::fromValue(std::int64_t value) {
    // Ten outcomes put the marker at bit 10, so valid values run from 1 to 2047.
    if (value < 1 || value > (std::int64_t(1) << capacity) * 2 - 1)
        return {};
    return RecentChecks(static_cast<std::uint32_t>(value));
}

RecentChecks RecentChecks::withCheck(bool worked) const {
    const int held = count();
    std::uint32_t outcomes = ((m_bits << 1) | (worked ? 1u : 0u)) & outcomeMask;
    const int now = held < capacity ? held + 1 : capacity;
    // The shift moved the old marker too, so it is cut off and set anew: 0b110 plus a success
    // gives outcomes 0b1101, now 3, and 0b1000 | 0b101 = 0b1101.
    return RecentChecks((1u << now) | (outcomes & ((1u << now) - 1)));
}

int RecentChecks::count() const {
    return std::bit_width(m_bits) - 1;
}

int RecentChecks::worked() const {
    // The marker is a set bit as well, hence the minus one.
    return std::popcount(m_bits) - 1;
}

std::string RecentChecks::uptimeText() const {
    const int checks = count();
    if (checks == 0)
        return {};
    return std::to_string(worked()) + "/" + std::to_string(checks);
}

double RecentChecks::uptime() const {
    const int checks = count();
    return checks == 0 ? 0.0 : static_cast<double>(worked()) / checks;
}

std::string RecentChecks::outcomesText() const {
    std::string text;
    for (int bit = count() - 1; bit >= 0; --bit)
        text += (m_bits >> bit) & 1u ? '+' : '-';
    return text;
}

} // namespace sievegate
