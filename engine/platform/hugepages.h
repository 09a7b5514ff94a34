#pragma once

#include <cstddef>

namespace sievegate {

// Asks the kernel to back a large array about to be filled with huge pages.
// Filling millions of rows otherwise costs one page fault per 4 KiB, which is
// most of the time of loading a big list. Only a hint: nothing changes when the
// kernel declines, and ranges under a few huge pages are left alone.
void adviseHugePages(const void* data, std::size_t bytes);

} // namespace sievegate
