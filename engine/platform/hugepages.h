#pragma once

#include <cstddef>

namespace sievegate {

// Asks the kernel to back a large array about to be filled with huge pages.
// Filling millions of rows otherwise costs one page fault per 4 KiB, which is
// most of the time of loading a big list. Only a hint: nothing changes when the
// kernel declines, and ranges under a few huge pages are left alone.
void adviseHugePages(const void* data, std::size_t bytes);

// Has the kernel give memory to every page of the range now, as a first write
// would, so that whoever fills it later takes no page fault. For a thread that
// must not wait on tens of megabytes of fresh memory: another thread prepares
// them. Only a hint as well.
void populatePages(const void* data, std::size_t bytes);

} // namespace sievegate
