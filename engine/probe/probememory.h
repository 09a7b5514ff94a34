#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace sievegate {

// The bytes one probe's response reader holds (its read buffer, the header
// fields, the body and the decoded page), counted against two limits: the
// probe's own, and a budget shared by all probes in flight, so that thousands
// of probes at once cannot be driven out of memory by the few peers that send
// pages near the size limit. Each probe may hold `guaranteed` bytes whatever
// the others hold; growth beyond that needs room in the shared budget, so the
// page size a probe can reach shrinks while many probes hold large pages.
//
// One probe's counter is used on one thread; the shared figures are atomic.
class ProbeMemory {
public:
    static constexpr std::size_t defaultBudget = std::size_t{512} << 20;
    static constexpr std::size_t guaranteed = std::size_t{1} << 20;

    // An allocator that counts what it hands out in a ProbeMemory. Allocations
    // through it are never refused: what uses it has a bound of its own.
    template <class T> class Allocator {
    public:
        using value_type = T;

        explicit Allocator(ProbeMemory& memory) noexcept : m_memory(&memory) {}
        template <class U>
        Allocator(const Allocator<U>& other) noexcept : m_memory(other.memory()) {}

        T* allocate(std::size_t count) {
            T* block = std::allocator<T>().allocate(count);
            m_memory->take(count * sizeof(T));
            return block;
        }
        void deallocate(T* block, std::size_t count) noexcept {
            m_memory->give(count * sizeof(T));
            std::allocator<T>().deallocate(block, count);
        }
        ProbeMemory* memory() const noexcept { return m_memory; }

        template <class U> bool operator==(const Allocator<U>& other) const noexcept {
            return m_memory == other.memory();
        }

    private:
        ProbeMemory* m_memory;
    };

    // limit: the most this probe may hold at once.
    explicit ProbeMemory(std::size_t limit) : m_limit(limit) {}
    ProbeMemory(const ProbeMemory&) = delete;
    ProbeMemory& operator=(const ProbeMemory&) = delete;
    // Gives back what is still held and records this probe's peak.
    ~ProbeMemory();

    // Counts bytes that are held whatever the limits say.
    void take(std::size_t bytes);
    // Counts bytes if they fit the probe's limit and, beyond the guaranteed
    // part, the shared budget; false, with nothing counted, when they don't.
    bool tryTake(std::size_t bytes);
    void give(std::size_t bytes);

    std::size_t held() const { return m_held; }
    std::size_t peak() const { return m_peak; }

    // The shared budget (defaultBudget unless set).
    static std::size_t budget();
    static void setBudget(std::size_t bytes);
    // Bytes held by all probes now, and the most held at once since the reset.
    static std::size_t heldByAll();
    static std::size_t peakHeldByAll();
    static void resetPeakHeldByAll();
    // The largest peak of a single probe that ended since the reset.
    static std::size_t largestPeak();
    static void resetLargestPeak();

private:
    void counted(std::size_t bytes);

    const std::size_t m_limit;
    std::size_t m_held = 0;
    std::size_t m_peak = 0;
};

} // namespace sievegate
