#pragma once

namespace sievegate {

// Holds the C library's allocator to one arena per hardware thread, as many
// as a run has threads. glibc gives each thread that allocates an arena of its
// own, up to eight per core, and memory freed in one arena never serves
// another: in the window, whose reader, sorter and run threads each kept a
// partly empty heap, that was 34 MB of a million-row run's peak. Called first
// thing in main, before any other thread starts; MALLOC_ARENA_MAX in the
// environment still decides when set.
void limitMemoryArenas();

} // namespace sievegate
