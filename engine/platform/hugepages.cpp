#include "engine/platform/hugepages.h"

#include <cstdint>
#include <sys/mman.h>

namespace sievegate {

void adviseHugePages(const void* data, std::size_t bytes) {
    constexpr std::uintptr_t hugePage = 2u << 20;
    if (!data || bytes < 4 * hugePage)
        return;
    // madvise wants page-aligned ranges; only whole huge pages inside the array
    // can be huge pages anyway.
    auto begin = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    std::uintptr_t last = (begin + bytes) & ~(hugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace sievegate
