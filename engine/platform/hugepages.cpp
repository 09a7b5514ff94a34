#include "engine/platform/hugepages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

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

void populatePages(const void* data, std::size_t bytes) {
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (!data || bytes == 0)
        return;
    auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(pageSize - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    // Linux 5.14 and later; before it the pages come with the first writes.
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

} // namespace sievegate
