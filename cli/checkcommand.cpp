#include "cli/checkcommand.h"

#include "cli/checkoptions.h"
#include "cli/checksetup.h"
#include "cli/progressline.h"
#include "cli/resultoutput.h"
#include "cli/runrecorder.h"
#include "engine/facts/countrydatabase.h"
#include "engine/info/programidentity.h"
#include "engine/list/listfiles.h"
#include "engine/list/proxylist.h"
#include "engine/platform/fileio.h"
#include "engine/platform/textdecoder.h"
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

void fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
}

// The settings of this run: those of settings.ini with the options over them.
SettingsValues runSettings(SettingsValues values, const CheckOptions& options) {
    if (options.testUrl)
        values.testUrl = *options.testUrl;
    if (options.connectTimeout)
        values.connectionTimeout = *options.connectTimeout;
    if (options.readTimeout)
        values.responseTimeout = *options.readTimeout;
    if (options.userAgent)
        values.userAgent = *options.userAgent;
    if (options.defaultProtocol)
        values.defaultProtocol = *options.defaultProtocol;
    if (options.parallelChecks)
        values.parallelChecks = *options.parallelChecks;
    if (options.sequential)
        values.multiThread = false;
    if (options.expectedText)
        values.expectedText = *options.expectedText;
    if (options.geoDatabase)
        values.geoDatabase = *options.geoDatabase;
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

// How a run over the whole list ended.
struct RunEnd {
    bool stopped = false;
    bool aborted = false;
    std::size_t finished = 0;
    std::size_t success = 0;
    std::size_t failed = 0;
    RowFacts facts;
};

// Checks every row of the list, with the progress line on a terminal. This
// thread waits in an event loop of its own for the run's end and for Ctrl-C:
// the first Ctrl-C stops like "STOP" (rows not begun are skipped, probes under
// way finish); the second aborts the run (the probes under way end at once,
// their rows stay "Not Checked"); from then on Ctrl-C ends the program as it
// stands. Either way the caller still writes every row.
RunEnd checkEveryRow(ProxyList& list, const std::shared_ptr<const SettingsValues>& settings,
                     const std::string& pagesFolder,
                     std::shared_ptr<const CountryDatabase> countries) {
    namespace net = boost::asio;
    net::io_context events;
    RunRecorder recorder(list, pagesFolder,
                         [&events] { net::post(events, [&events] { events.stop(); }); });

    auto stop = std::make_shared<StopSignal>();
    RunSetup setup{std::make_shared<RunQueue>(runRowsOf(list)), [settings] { return settings; },
                   stop};
    if (countries)
        setup.countryOf = [countries](std::string_view address) {
            return countries->countryOf(address);
        };
    CheckRun run(std::move(setup), recorder);

    RunEnd end;
    net::signal_set interrupts(events, SIGINT);
    std::function<void()> awaitInterrupt = [&] {
        interrupts.async_wait([&](const boost::system::error_code& error, int) {
            if (error)
                return;
            if (!end.stopped) {
                end.stopped = true;
                stop->request();
                awaitInterrupt();
                return;
            }
            end.aborted = true;
            run.abort();
            // Back to the default action for a third Ctrl-C.
            interrupts.clear();
            events.stop();
        });
    };
    awaitInterrupt();
    {
        std::unique_ptr<ProgressLine> progress;
        if (::isatty(STDERR_FILENO))
            progress = std::make_unique<ProgressLine>(events, list.size(), [&recorder] {
                return ProgressCounts{recorder.finishedRows(), recorder.successRows(),
                                      recorder.failedRows()};
            });
        run.start();
        events.run();
    }
    boost::system::error_code ignored;
    interrupts.clear(ignored);
    run.wait();
    end.finished = recorder.finishedRows();
    end.success = recorder.successRows();
    end.failed = recorder.failedRows();
    end.facts = recorder.takeFacts();
    return end;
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
        loadInput(options, list);
        if (!options.pagesFolder.empty())
            std::filesystem::create_directories(options.pagesFolder);
    } catch (const std::exception& e) {
        fail(e.what());
        return exitBadInput;
    }

    // The country database the settings name must open; without one named,
    // the first found in the usual places is used, and none is no error.
    std::shared_ptr<const CountryDatabase> countries;
    const std::string countryFile =
        settings->geoDatabase.empty() ? findCountryDatabase(dataFolder()) : settings->geoDatabase;
    if (!countryFile.empty()) {
        CountryDatabase::Opening opening = CountryDatabase::open(countryFile);
        if (!opening.database) {
            fail(opening.error);
            return exitBadInput;
        }
        countries = std::move(opening.database);
    }

    const std::size_t total = list.size();
    const auto start = std::chrono::steady_clock::now();
    const RunEnd end = checkEveryRow(list, settings, options.pagesFolder, countries);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    int status = exitCompleted;
    try {
        writeResults(options, list, end.facts, protocolNamed(settings->defaultProtocol));
    } catch (const std::exception& e) {
        fail(e.what());
        status = exitOutputFailed;
    }
    std::fprintf(stderr, "%s%zu of %zu rows checked: %zu success, %zu failed in %.1f s\n",
                 end.aborted   ? "Aborted. "
                 : end.stopped ? "Stopped. "
                               : "",
                 end.finished, total, end.success, end.failed, elapsed.count());
    return status;
}

} // namespace sievegate::cli
