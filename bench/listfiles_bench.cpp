// Loading a list file of 1,000,000 input lines (4,000,000 rows) and saving the
// rows, with the resident memory each row costs; loading the same lines as ten
// files one after the other into one list. Next to them, for reference, a plain
// std::getline reading of the same file and a plain write of the same number of
// bytes.
#include "bench/processmemory.h"
#include "engine/list/listfiles.h"
#include "engine/list/proxylist.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace sievegate;

constexpr int inputLines = 1'000'000;

const fs::path& benchFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "sievegate-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] { fs::remove_all(benchFolder()); });
        return fs::path(pattern);
    }();
    return folder;
}

// A million addresses without a scheme, as lists found on the web look.
const std::string& inputFile() {
    static const std::string path = [] {
        std::string name = (benchFolder() / "input.txt").string();
        std::ofstream out(name, std::ios::binary);
        for (int i = 0; i < inputLines; ++i)
            out << (i >> 16 & 255) + 1 << '.' << (i >> 8 & 255) << '.' << (i & 255) << '.'
                << (i * 7 & 255) << ':' << 1024 + i % 60000 << "\r\n";
        return name;
    }();
    return path;
}

// Resident memory of the process, in bytes.
double residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// Peak resident memory since the last reset, in bytes.
double peakResidentBytes() {
    return static_cast<double>(sievegate::bench::peakResidentKib()) * 1024.0;
}

using sievegate::bench::resetPeakResident;

// Runs first, on the fresh heap every load also starts from: run after the
// loads, its lines would take the memory they gave back without a fault.
void bmReferenceGetline(benchmark::State& state) {
    const std::string& path = inputFile();
    for (auto _ : state) {
        std::vector<std::string> lines;
        std::ifstream in(path, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(bmReferenceGetline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void bmLoadListFile(benchmark::State& state) {
    const std::string& path = inputFile();
    double liveBytesPerRow = 0, peakBytesPerRow = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        double before = residentBytes();
        resetPeakResident();
        state.ResumeTiming();

        auto list = std::make_unique<ProxyList>();
        rows = loadListFile(*list, path);

        state.PauseTiming();
        double peak = peakResidentBytes();
        malloc_trim(0); // what the rows hold, not the freed reading buffers
        liveBytesPerRow = (residentBytes() - before) / static_cast<double>(rows);
        peakBytesPerRow = (peak - before) / static_cast<double>(rows);
        list.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["bytes_per_row"] = liveBytesPerRow;
    state.counters["peak_bytes_per_row"] = peakBytesPerRow;
}
BENCHMARK(bmLoadListFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same lines in ten files of 100,000 lines each, as a list put together
// from several sources is loaded.
const std::vector<std::string>& inputParts() {
    static const std::vector<std::string> parts = [] {
        std::vector<std::string> names;
        std::ifstream in(inputFile(), std::ios::binary);
        std::string line;
        for (int part = 0; part < 10; ++part) {
            names.push_back((benchFolder() / ("part" + std::to_string(part) + ".txt")).string());
            std::ofstream out(names.back(), std::ios::binary);
            for (int i = 0; i < inputLines / 10 && std::getline(in, line); ++i)
                out << line << '\n';
        }
        return names;
    }();
    return parts;
}

void bmLoadListFileInParts(benchmark::State& state) {
    const std::vector<std::string>& parts = inputParts();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto list = std::make_unique<ProxyList>();
        for (const std::string& part : parts)
            loadListFile(*list, part);
        rows = list->size();
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(bmLoadListFileInParts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

const ProxyList& loadedList() {
    static const ProxyList list = [] {
        ProxyList loaded;
        loadListFile(loaded, inputFile());
        // Results of a run: some failed with an error text, some succeeded.
        for (std::size_t i = 0; i < loaded.size(); i += 3)
            loaded.setResult(i, RowStatus::Failed, "Socket Error # 10061 Connection refused.");
        for (std::size_t i = 1; i < loaded.size(); i += 3)
            loaded.setResult(i, RowStatus::Success, "");
        return loaded;
    }();
    return list;
}

void bmSaveListFile(benchmark::State& state) {
    const ProxyList& list = loadedList();
    const std::string target = (benchFolder() / "saved.csv").string();
    for (auto _ : state)
        saveListFile(list, target);
    state.counters["rows"] = static_cast<double>(list.size());
    state.counters["MB"] = static_cast<double>(fs::file_size(target)) / 1e6;
}
BENCHMARK(bmSaveListFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same bytes written in one go and synced: the floor for any save.
void bmReferenceWriteBytes(benchmark::State& state) {
    const std::string text = savedListText(loadedList());
    const std::string target = (benchFolder() / "reference.csv").string();
    for (auto _ : state) {
        FILE* out = std::fopen(target.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
        ::fsync(::fileno(out));
        std::fclose(out);
    }
}
BENCHMARK(bmReferenceWriteBytes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
