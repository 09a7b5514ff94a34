/*
 * Queries and raises the process's RLIMIT_NOFILE soft limit and counts its open descriptors, with
 * 0 standing for a failed query.
 */
#include "engine/platform/openfileslimit.h"

#include <dirent.h>
#include <limits>
#include <sys/resource.h>

namespace sievegate {

std::size_t raiseOpenFilesLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Read back rather than assumed, so a refused setrlimit gives the limit still in force.
    return openFilesLimit();
}

std::size_t openFilesLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // No limit, or one too wide for size_t, becomes the largest size_t.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > std::numeric_limits<std::size_t>::max())
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t openDescriptorCount() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return 0;
    std::size_t count = 0;
    // The test skips "." and "..": with descriptors 0, 1 and 2 open, four entries count and 3 is
    // returned.
    while (const dirent* entry = ::readdir(folder))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(folder);
    // The folder's own descriptor was counted too.
    return count > 0 ? count - 1 : 0;
}

} // namespace sievegate
