/*
 * Turns the checked list into text and sends it to standard output, a device or pipe, or a
 * replaced file. writeResults wraps the options, list and facts in a producer, writeOutput chooses
 * the target and passes the producer a write callback, and produce calls that callback block by
 * block. A failed write travels as an exception back through the producer, so the remaining rows
 * are not formatted.
 */
#include "cli/resultoutput.h"

#include "engine/export/exportwriter.h"
#include "engine/list/listfiles.h"
#include "engine/platform/filereplacement.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <system_error>

namespace sievegate::cli {

namespace {

// A device or a pipe named as the output (/dev/null, /dev/stdout, a FIFO) is
// written into as it stands: only a file is replaced through a temporary copy.
bool isStreamTarget(const std::string& name) {
    struct stat status {};
    // A name that does not exist yet fails stat and so counts as a file to be created.
    return ::stat(name.c_str(), &status) == 0 &&
           (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode));
}

void writeText(std::FILE* out, std::string_view text, const std::string& name) {
    // Flushing each block brings errors such as a full disk up here, while they can still be
    // reported. Empty text passes, since 0 bytes written equals its size.
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0)
        throw ListFileError("Cannot write the list to " + name);
}

// The output in blocks, so that a list of millions of rows needs no second
// copy of itself in memory.
void produce(const CheckOptions& options, const ProxyList& list, const RowFacts& facts,
             Protocol defaultProtocol, const std::function<void(std::string_view)>& write) {
    // A block is handed on once it reaches 1 MiB (1048576 bytes). The extra 4096 bytes let the row
    // that crosses this mark fit without a reallocation, unless it is longer than that.
    constexpr std::size_t blockSize = 1 << 20;
    std::string block;
    block.reserve(blockSize + 4096);
    appendExportHeader(block, options.format);
    for (const ProxyRow& row : list.rows()) {
        // Rows without recorded facts are exported with a null facts pointer.
        const auto found = facts.find(row.id);
        const ExportRow exported{row.entry, row.status, list.errorText(row),
                                 found == facts.end() ? nullptr : &found->second};
        if (!options.filter.matches(exported))
            continue;
        appendExportRow(block, options.format, exported, defaultProtocol);
        if (block.size() >= blockSize) {
            write(block);
            block.clear();
        }
    }
    // Writes the last, partly filled block. It also runs when no row passed the filter, so a
    // header still gets out.
    write(block);
}

} // namespace

void writeOutput(const std::string& name, const OutputProducer& produce) {
    if (name.empty() || name == "-") {
        produce([](std::string_view text) { writeText(stdout, text, "standard output"); });
        return;
    }
    if (!isStreamTarget(name)) {
        FileReplacement file(name);
        produce([&file](std::string_view text) { file.write(text); });
        // Reached only when the producer returned normally; an exception skips the commit.
        file.commit();
        return;
    }
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (!out)
        throw ListFileError("Cannot open \"" + name +
                            "\": " + std::error_code(errno, std::generic_category()).message());
    try {
        produce([&](std::string_view text) { writeText(out, text, "\"" + name + "\""); });
    } catch (...) {
        // The handle has no owner that closes it, so it is closed here before the error goes on.
        std::fclose(out);
        throw;
    }
    std::fclose(out);
}

void writeResults(const CheckOptions& options, const ProxyList& list, const RowFacts& facts,
                  Protocol defaultProtocol) {
    writeOutput(options.outputFile, [&](const std::function<void(std::string_view)>& write) {
        produce(options, list, facts, defaultProtocol, write);
    });
}

} // namespace sievegate::cli
