#pragma once

#include <cstdint>
#include <string>

namespace sievegate {

// The outcomes of a proxy's last checks, newest in the lowest bit, up to
// `capacity` of them: what "worked 9 of its last 10" is read from. The value
// is one small integer, so a pool of millions keeps it in each record.
class RecentChecks {
public:
    static constexpr int capacity = 10;

    RecentChecks() = default;
    // From its stored value; a value that holds no valid history (too long,
    // none at all) reads as no checks.
    static RecentChecks fromValue(std::int64_t value);
    // The stored value: the outcomes below a leading marker bit, so that
    // "no checks" and "one failed check" differ.
    std::int64_t value() const { return m_bits; }

    // The history with one more check at its newest end; the oldest falls out
    // once capacity is reached.
    RecentChecks withCheck(bool worked) const;

    int count() const;
    int worked() const;
    // "9/10"; "" with no checks.
    std::string uptimeText() const;
    // The share that worked, 0 with no checks.
    double uptime() const;
    // Oldest first: "+" for a check that worked, "-" for one that failed.
    std::string outcomesText() const;

    bool operator==(const RecentChecks&) const = default;

private:
    explicit RecentChecks(std::uint32_t bits) : m_bits(bits) {}

    std::uint32_t m_bits = 1;
};

} // namespace sievegate
