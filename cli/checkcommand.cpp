#include "cli/checkcommand.h"

#include "cli/checkoptions.h"
#include "cli/checksetup.h"
#include "cli/clirunhost.h"
#include "cli/progressline.h"
#include "engine/info/programidentity.h"
#include "engine/list/listfiles.h"
#include "engine/list/proxylist.h"
#include "engine/platform/fileio.h"
#include "engine/platform/textdecoder.h"
#include "engine/run/checkrun.h"
#include "engine/settings/settingsvalues.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sievegate::cli {

namespace {

constexpr const char* programName = "sievegate-check";

void fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
}

// Ctrl-C stops like "STOP": rows not begun are skipped, probes under way finish.
// A second Ctrl-C aborts the run: the probes under way end at once, and the CSV
// of every row is still written. A third one ends the program as it stands.
extern "C" void onInterrupt(int) {
    if (!StopRequested.exchange(true))
        return;
    AbortRequested.store(true);
    std::signal(SIGINT, SIG_DFL);
}
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// The settings of this run: those of settings.ini with the options over them.
SettingsValues runSettings(SettingsValues values, const CheckOptions& options) {
    if (options.testUrl)
        values.TestURL = *options.testUrl;
    if (options.connectTimeout)
        values.ConnectionTimeout = *options.connectTimeout;
    if (options.readTimeout)
        values.ResponseTimeout = *options.readTimeout;
    if (options.userAgent)
        values.UserAgent = *options.userAgent;
    if (options.defaultProtocol)
        values.DefaultProtocol = *options.defaultProtocol;
    if (options.parallelChecks)
        values.ParallelChecks = *options.parallelChecks;
    if (options.sequential)
        values.MultiThread = false;
    return values;
}

// Standard input, read to its end and decoded by the rules of a list file
// (byte-order mark, else UTF-8, else the ANSI code page), becomes rows as a
// loaded file's lines do.
void loadStandardInput(ProxyList& list) {
    std::string bytes;
    try {
        bytes = readAll(STDIN_FILENO, "standard input");
    } catch (const FileError& e) {
        throw ListFileError("Cannot read standard input: " +
                            std::error_code(e.errorNumber(), std::generic_category()).message());
    }
    appendListText(list, decodeText(std::move(bytes)));
}

void loadInput(const CheckOptions& options, ProxyList& list) {
    std::vector<std::string> files = options.inputFiles;
    if (files.empty())
        files.push_back("-");
    for (const auto& file : files) {
        if (file == "-")
            loadStandardInput(list);
        else
            loadListFile(list, file);
    }
}

// A device or a pipe named as the output (/dev/null, /dev/stdout, a FIFO) is
// written into as it stands: only a file is replaced through a temporary copy.
bool isStreamTarget(const std::string& name) {
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 &&
           (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode));
}

void writeText(std::FILE* out, const std::string& text, const std::string& name) {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0)
        throw ListFileError("Cannot write the list to " + name);
}

void writeOutput(const CheckOptions& options, const ProxyList& list) {
    if (options.outputFile.empty() || options.outputFile == "-") {
        writeText(stdout, SavedListText(list), "standard output");
        return;
    }
    if (!isStreamTarget(options.outputFile)) {
        saveListFile(list, options.outputFile);
        return;
    }
    std::FILE* out = std::fopen(options.outputFile.c_str(), "wb");
    if (!out)
        throw ListFileError("Cannot open \"" + options.outputFile +
                            "\": " + std::error_code(errno, std::generic_category()).message());
    try {
        writeText(out, SavedListText(list), "\"" + options.outputFile + "\"");
    } catch (...) {
        std::fclose(out);
        throw;
    }
    std::fclose(out);
}

} // namespace

int RunCheckCommand(const std::string& programFile, const std::vector<std::string>& args) {
    CheckOptions options;
    try {
        options = ParseCheckOptions(args);
    } catch (const std::invalid_argument& e) {
        fail(e.what());
        std::fprintf(stderr, "Try '%s --help'.\n", programName);
        return ExitBadInput;
    }
    if (options.help) {
        std::fputs(CheckUsage().c_str(), stdout);
        return ExitCompleted;
    }
    if (options.version) {
        try {
            const auto identity = ReadProgramIdentity(programFile);
            std::printf("%s %s\n", identity.ApplicationCaption.c_str(),
                        identity.VersionText.c_str());
            return ExitCompleted;
        } catch (const std::exception& e) {
            fail(e.what());
            return ExitBadInput;
        }
    }

    // The run gets its values handed over: one snapshot for every row.
    const auto settings = std::make_shared<const SettingsValues>(
        runSettings(LoadProgramSettings(programFile), options));

    ProxyList list;
    try {
        loadInput(options, list);
        if (!options.pagesFolder.empty())
            std::filesystem::create_directories(options.pagesFolder);
    } catch (const std::exception& e) {
        fail(e.what());
        return ExitBadInput;
    }

    CliRunHost host(list, options.pagesFolder);
    const std::size_t total = list.size();
    const auto start = std::chrono::steady_clock::now();
    StopRequested.store(false);
    AbortRequested.store(false);
    std::signal(SIGINT, onInterrupt);
    {
        std::unique_ptr<ProgressLine> progress;
        if (::isatty(STDERR_FILENO))
            progress = std::make_unique<ProgressLine>(total, [&host] {
                return ProgressCounts{host.finishedRows(), host.successRows(), host.failedRows()};
            });
        CheckRun run(list.allIds(), host, [settings] { return settings; });
        run.CheckProxies();
    }
    std::signal(SIGINT, SIG_DFL);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    int status = ExitCompleted;
    try {
        writeOutput(options, list);
    } catch (const std::exception& e) {
        fail(e.what());
        status = ExitOutputFailed;
    }
    std::fprintf(stderr, "%s%zu of %zu rows checked: %zu success, %zu failed in %.1f s\n",
                 AbortRequested.load()  ? "Aborted. "
                 : StopRequested.load() ? "Stopped. "
                                        : "",
                 host.finishedRows(), total, host.successRows(), host.failedRows(),
                 elapsed.count());
    return status;
}

} // namespace sievegate::cli
