// Peak resident memory of loading list files of awkward shapes: one huge line,
// NUL bytes, no line ends, text to convert (ANSI, UTF-16), many empty lines. Each
// load runs in a child process of its own, so each peak is that load's alone.
//
//   listfiles_peak [MB]     (100 by default; the NUL file is a tenth of it)
#include "bench/processmemory.h"
#include "engine/list/listfiles.h"
#include "engine/list/proxylist.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace sievegate;

double megabytes(double bytes) {
    return bytes / 1e6;
}

// A value of /proc/self/status in bytes ("VmHWM", "VmRSS").
double statusBytes(const char* name) {
    return static_cast<double>(bench::statusKib(name)) * 1024.0;
}

// Writes count copies of piece, after head.
void writeFile(const std::string& path, const std::string& head, const std::string& piece,
               std::size_t count) {
    std::ofstream out(path, std::ios::binary);
    out << head;
    for (std::size_t i = 0; i < count; ++i)
        out << piece;
}

void measure(const char* shape, const std::string& path) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        const double before = statusBytes("VmRSS");
        ProxyList list;
        const std::size_t rows = loadListFile(list, path);
        std::size_t rowBytes = 0; // what the rows hold: their entries
        for (const ProxyRow& row : list.rows())
            rowBytes += row.entry.heapBytes() + sizeof(ProxyRow);
        const double peak = statusBytes("VmHWM") - before;
        const double size = static_cast<double>(fs::file_size(path));
        std::printf("%-28s %9.1f %9zu %11.1f %11.1f %8.2f\n", shape, megabytes(size), rows,
                    megabytes(static_cast<double>(rowBytes)), megabytes(peak),
                    (peak - static_cast<double>(rowBytes)) / size);
        std::fflush(stdout);
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const std::size_t size = mb * 1'000'000;
    std::string folder = (fs::temp_directory_path() / "sievegate-peak-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return 1;
    const struct {
        const char* shape;
        std::function<void(const std::string&)> write;
    } shapes[] = {
        {"one line, no line end", [&](auto& p) { writeFile(p, "", "a", size); }},
        {"NUL bytes (a tenth)",
         [&](auto& p) { writeFile(p, "", std::string(1, '\0'), size / 10); }},
        {"one line to convert (ANSI)", [&](auto& p) { writeFile(p, "", "\xE9", size); }},
        {"one line in UTF-16",
         [&](auto& p) { writeFile(p, "\xFF\xFE", std::string("a\0", 2), size / 2); }},
        {"address lines, CR only", [&](auto& p) { writeFile(p, "", "1.2.3.4:80\r", size / 100); }},
        {"empty lines (a hundredth)", [&](auto& p) { writeFile(p, "", "\n", size / 100); }},
    };
    std::printf("%-28s %9s %9s %11s %11s %8s\n", "shape", "file MB", "rows", "rows MB", "peak MB",
                "(peak-rows)/file");
    for (const auto& s : shapes) {
        const std::string path = folder + "/list.txt";
        s.write(path);
        measure(s.shape, path);
        fs::remove(path);
    }
    fs::remove_all(folder);
    return 0;
}
