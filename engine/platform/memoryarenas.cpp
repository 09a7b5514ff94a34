/*
 * Caps glibc's arena count, unless the environment variable is set, even to an empty value.
 */
#include "engine/platform/memoryarenas.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <thread>

namespace sievegate {

void limitMemoryArenas() {
    if (std::getenv("MALLOC_ARENA_MAX"))
        return;
    // hardware_concurrency() may return 0 when the count is unknown.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    ::mallopt(M_ARENA_MAX, static_cast<int>(threads));
}

} // namespace sievegate
