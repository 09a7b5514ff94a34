/*
 * Counts probe memory on two levels: each object keeps its own bytes and peak, while file-wide
 * atomics keep the sum of them, the budget and two high-water marks. Bytes enter through take or
 * tryTake, which update the shared sum before the object's own count, and leave through give or,
 * for the remainder, the destructor. Relaxed order is enough because the figures guard no other
 * data.
 */
#include "engine/probe/probememory.h"

namespace sievegate {

namespace {

std::atomic<std::size_t> budgetBytes{ProbeMemory::defaultBudget};
std::atomic<std::size_t> heldBytes{0};
std::atomic<std::size_t> peakHeldBytes{0};
std::atomic<std::size_t> largestProbePeak{0};

void raise(std::atomic<std::size_t>& mark, std::size_t value) {
    std::size_t seen = mark.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop stops once another thread has stored a mark at
    // least as high.
    while (value > seen && !mark.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

} // namespace

ProbeMemory::~ProbeMemory() {
    heldBytes.fetch_sub(m_held, std::memory_order_relaxed);
    raise(largestProbePeak, m_peak);
}

void ProbeMemory::take(std::size_t bytes) {
    std::size_t all = heldBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    raise(peakHeldBytes, all);
    counted(bytes);
}

bool ProbeMemory::tryTake(std::size_t bytes) {
    if (bytes > m_limit || m_held > m_limit - bytes)
        return false;
    // With 900 KiB held, 100 KiB more skips the budget, but 200 KiB more is tested against it.
    if (m_held + bytes <= guaranteed) {
        take(bytes);
        return true;
    }
    const std::size_t limit = budgetBytes.load(std::memory_order_relaxed);
    std::size_t all = heldBytes.load(std::memory_order_relaxed);
    do {
        // The sum may already exceed the limit, since take and the guaranteed part ignore it;
        // without the first test, limit - all would wrap.
        if (all > limit || bytes > limit - all)
            return false;
    } while (!heldBytes.compare_exchange_weak(all, all + bytes, std::memory_order_relaxed));
    raise(peakHeldBytes, all + bytes);
    counted(bytes);
    return true;
}

void ProbeMemory::give(std::size_t bytes) {
    heldBytes.fetch_sub(bytes, std::memory_order_relaxed);
    m_held -= bytes;
}

void ProbeMemory::counted(std::size_t bytes) {
    m_held += bytes;
    if (m_held > m_peak)
        m_peak = m_held;
}

std::size_t ProbeMemory::budget() {
    return budgetBytes.load(std::memory_order_relaxed);
}

void ProbeMemory::setBudget(std::size_t bytes) {
    budgetBytes.store(bytes, std::memory_order_relaxed);
}

std::size_t ProbeMemory::heldByAll() {
    return heldBytes.load(std::memory_order_relaxed);
}

std::size_t ProbeMemory::peakHeldByAll() {
    return peakHeldBytes.load(std::memory_order_relaxed);
}

void ProbeMemory::resetPeakHeldByAll() {
    peakHeldBytes.store(heldByAll(), std::memory_order_relaxed);
}

std::size_t ProbeMemory::largestPeak() {
    return largestProbePeak.load(std::memory_order_relaxed);
}

void ProbeMemory::resetLargestPeak() {
    largestProbePeak.store(0, std::memory_order_relaxed);
}

} // namespace sievegate
