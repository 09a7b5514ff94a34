// Reading settings.ini texts of many sections (the shape that made the reader
// take minutes): the time to take a text of a given size apart, and to open such
// a file from disk. The time per byte stays flat as the text grows.
#include "engine/settings/settingsstore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace sievegate;

// A text of about size bytes: one short section after another.
std::string manySections(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += "[Section " + std::to_string(i) + "]\r\nKey=value\r\n";
    return text;
}

void bmSetTextOfManySections(benchmark::State& state) {
    const std::string text = manySections(static_cast<std::size_t>(state.range(0)));
    std::size_t sections = 0;
    for (auto _ : state) {
        SettingsStore store;
        store.setText(text);
        sections = store.sectionNames().size();
    }
    state.counters["sections"] = static_cast<double>(sections);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(bmSetTextOfManySections)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole reading of a 1 MiB file, the largest the program reads.
void bmOpenSettingsFileOf1MiB(benchmark::State& state) {
    std::string path = (std::filesystem::temp_directory_path() / "sievegate-bench-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    ::close(fd);
    std::ofstream(path, std::ios::binary) << manySections((1 << 20) - 64);
    for (auto _ : state)
        benchmark::DoNotOptimize(SettingsStore::open(path));
    std::remove(path.c_str());
}
BENCHMARK(bmOpenSettingsFileOf1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
