/*
 * Lays the command line's options over the loaded settings, opens the country database and runs
 * one check over the whole list. The run reports its rows to a RunRecorder while the calling
 * thread serves signals and the progress timer in an event loop. The two sides meet in the shared
 * StopSignal and in the recorder's finish callback, which ends that loop. Totals and facts are
 * collected only after the run has been waited for.
 */
#include "cli/listcheck.h"

#include "cli/progressline.h"
#include "engine/run/checkrun.h"
#include "engine/run/runqueue.h"
#include "engine/run/stopsignal.h"
#include "engine/settings/settingsfile.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <unistd.h>

namespace sievegate::cli {

// The settings of this run: those of settings.ini with the options over them.
SettingsValues runSettings(SettingsValues values, const CheckOptions& options) {
    // A set optional wins even when its value is empty or 0: parallelChecks 0 over a stored 20
    // gives 0, which means automatic.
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
    // The flag can only turn multithreading off; without it the stored setting stays.
    if (options.sequential)
        values.multiThread = false;
    if (options.expectedText)
        values.expectedText = *options.expectedText;
    if (options.geoDatabase)
        values.geoDatabase = *options.geoDatabase;
    return values;
}

std::shared_ptr<const CountryDatabase> openCountryDatabase(const SettingsValues& settings) {
    const std::string countryFile =
        settings.geoDatabase.empty() ? findCountryDatabase(dataFolder()) : settings.geoDatabase;
    if (countryFile.empty())
        return nullptr;
    // A file found by the search must open just like a named one; only finding none gives null.
    CountryDatabase::Opening opening = CountryDatabase::open(countryFile);
    if (!opening.database)
        throw std::runtime_error(opening.error);
    return std::move(opening.database);
}

RunEnd checkEveryRow(const ListCheck& check) {
    ProxyList& list = check.list;
    const auto& settings = check.settings;
    const auto& countries = check.countries;
    namespace net = boost::asio;
    net::io_context events;
    // The callback comes from the run's thread. The posted stop waits in the queue, so a run that
    // ends before events.run() is entered still ends the loop.
    RunRecorder recorder(list, check.pagesFolder,
                         [&events] { net::post(events, [&events] { events.stop(); }); });
    // Must come before run.start(), because rowFinished reads the pool pointer without a lock.
    if (check.pool)
        recorder.recordInto(check.pool, protocolNamed(settings->defaultProtocol));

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
    if (check.stopOnTerminate)
        interrupts.add(SIGTERM);
    // One async_wait delivers one signal, so the handler has to arm itself again to see the
    // second. The pending wait also keeps events.run() from running out of work.
    std::function<void()> awaitInterrupt = [&] {
        interrupts.async_wait([&](const boost::system::error_code& error, int) {
            if (error)
                return;
            if (!end.stopped) {
                end.stopped = true;
                // The loop goes on after this request, until the recorder reports the end of the
                // run.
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
        // This scope destroys the progress line after the loop has returned but before the event
        // loop object goes, and its last draw shows the counts at that moment.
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
    // Gives the signals back their default action, so an interrupt from here on ends the process.
    interrupts.clear(ignored);
    // takeFacts moves the map out without locking, so no row may still be reporting.
    run.wait();
    end.finished = recorder.finishedRows();
    end.success = recorder.successRows();
    end.failed = recorder.failedRows();
    end.facts = recorder.takeFacts();
    return end;
}

} // namespace sievegate::cli
