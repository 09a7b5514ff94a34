/*
 * Carries out the whole command in one pass: options, settings, input rows, country database and
 * pool are made ready first, then every row is checked, and the pool and the results are finished
 * last. Handled failures before the run return exitBadInput without a probe sent. Failures after
 * it only change the status, so that one failed output doesn't cost the other.
 */
#include "cli/checkcommand.h"

#include "cli/checkoptions.h"
#include "cli/checksetup.h"
#include "cli/listcheck.h"
#include "cli/resultoutput.h"
#include "cli/runrecorder.h"
#include "engine/facts/countrydatabase.h"
#include "engine/info/programidentity.h"
#include "engine/list/listfiles.h"
#include "engine/list/proxylist.h"
#include "engine/platform/fileio.h"
#include "engine/platform/textdecoder.h"
#include "engine/pool/poolerror.h"
#include "engine/pool/poolrecorder.h"
#include "engine/pool/poolstore.h"
#include "engine/run/checkrun.h"
#include "engine/run/runqueue.h"
#include "engine/run/stopsignal.h"
#include "engine/settings/settingsfile.h"
#include "engine/settings/settingsvalues.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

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

// Messages go to standard error, because standard output may be carrying the results.
void fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
}

// Standard input, read to its end and decoded by the rules of a list file
// (byte-order mark, else UTF-8, else the ANSI code page), becomes rows as a
// loaded file's lines do.
void loadStandardInput(ProxyList& list) {
    std::string bytes;
    // A FileError is turned into a ListFileError with the system's text for its error number, so
    // the message names standard input.
    try {
        bytes = readAll(STDIN_FILENO, "standard input");
    } catch (const FileError& e) {
        throw ListFileError("Cannot read standard input: " +
                            std::error_code(e.errorNumber(), std::generic_category()).message());
    }
    appendListText(list, decodeText(std::move(bytes)));
}

// Rows are appended in the order the inputs are named. The first input that fails throws, and the
// later ones aren't read.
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

} // namespace

int runCheckCommand(const std::string& programFile, const std::vector<std::string>& args) {
    CheckOptions options;
    try {
        options = parseCheckOptions(args);
    } catch (const std::invalid_argument& e) {
        fail(e.what());
        std::fprintf(stderr, "Try '%s --help'.\n", programName);
        return exitBadInput;
    }
    // Help wins over --version when both are given, and neither needs settings or input.
    if (options.help) {
        std::fputs(checkUsage().c_str(), stdout);
        return exitCompleted;
    }
    if (options.version) {
        try {
            const auto identity = readProgramIdentity(programFile);
            std::printf("%s %s\n", identity.applicationCaption.c_str(),
                        identity.versionText.c_str());
            return exitCompleted;
        } catch (const std::exception& e) {
            fail(e.what());
            return exitBadInput;
        }
    }

    // The run gets its values handed over: one snapshot for every row.
    const auto settings = std::make_shared<const SettingsValues>(
        runSettings(loadProgramSettings(programFile), options));

    ProxyList list;
    try {
        // The input is loaded before the pages folder is made, so an unreadable list leaves no new
        // folder behind. A folder that exists already is no error.
        loadInput(options, list);
        if (!options.pagesFolder.empty())
            std::filesystem::create_directories(options.pagesFolder);
    } catch (const std::exception& e) {
        fail(e.what());
        return exitBadInput;
    }

    // Opened ahead of the run, so a database that can't be opened is told before any row is
    // checked.
    std::shared_ptr<const CountryDatabase> countries;
    try {
        countries = openCountryDatabase(*settings);
    } catch (const std::exception& e) {
        fail(e.what());
        return exitBadInput;
    }
    // The pool is opened before the run, so that a pool that can't be used
    // stops nothing but is told at once; a pool that fails later, a full disk,
    // ends the recording, and the run and its output go on.
    std::unique_ptr<PoolStore> pool;
    // Declared after pool because it is built on *pool: locals are destroyed in reverse order, so
    // the recorder goes while its store still exists.
    std::unique_ptr<PoolRecorder> poolRecorder;
    if (!options.poolFile.empty()) {
        try {
            pool = std::make_unique<PoolStore>(options.poolFile);
            poolRecorder = std::make_unique<PoolRecorder>(*pool, PoolSchedule{});
        } catch (const PoolError& e) {
            fail(e.what());
            return exitBadInput;
        }
    }

    // A steady clock is used, so setting the system time during the run doesn't distort the
    // elapsed time.
    const std::size_t total = list.size();
    const auto start = std::chrono::steady_clock::now();
    // The recorder pointer is null when no pool was asked for.
    const RunEnd end =
        checkEveryRow({list, settings, options.pagesFolder, countries, poolRecorder.get()});
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    int status = exitCompleted;
    if (poolRecorder) {
        // finish() comes before the results are written, and its error is reported without
        // returning, so the rows still reach the output.
        if (const auto error = poolRecorder->finish()) {
            fail(*error);
            status = exitOutputFailed;
        }
    }
    try {
        writeResults(options, list, end.facts, protocolNamed(settings->defaultProtocol));
    } catch (const std::exception& e) {
        fail(e.what());
        status = exitOutputFailed;
    }
    // Aborted is tested first, so a run with both marks reads as aborted. A stopped run may print
    // "Stopped. 40 of 100 rows checked: 25 success, 15 failed in 12.3 s" and still return
    // exitCompleted, as only a failed output changes the status.
    std::fprintf(stderr, "%s%zu of %zu rows checked: %zu success, %zu failed in %.1f s\n",
                 end.aborted   ? "Aborted. "
                 : end.stopped ? "Stopped. "
                               : "",
                 end.finished, total, end.success, end.failed, elapsed.count());
    return status;
}

} // namespace sievegate::cli
