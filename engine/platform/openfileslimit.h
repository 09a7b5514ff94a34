#pragma once

#include <cstddef>

namespace sievegate {

// Raises the process's soft limit of open files to its hard limit, so that a run
// can keep as many connections open as the system lets this process have.
// Returns the soft limit in force afterwards.
std::size_t raiseOpenFilesLimit();

// The soft limit of open files in force now.
std::size_t openFilesLimit();

// The descriptors this process has open now (counted in /proc/self/fd; 0 when
// that can't be read).
std::size_t openDescriptorCount();

} // namespace sievegate
