/*
 * Checks the proxies of a pool once, or in cycles with --every, and records the outcomes in the
 * same pool. Each cycle refreshes the sources if it repeats, collects the proxies into a list,
 * runs the check with a PoolRecorder attached, prints a summary and sleeps until more work is due.
 * The checker lock is taken before the first cycle and kept through the sleeps, so a second
 * checker finds the pool busy all that time.
 */
#include "pool/poolcheck.h"

#include "cli/checksetup.h"
#include "cli/listcheck.h"
#include "engine/pool/poolcheckerlock.h"
#include "engine/pool/poolerror.h"
#include "engine/pool/poolrecorder.h"
#include "engine/pool/poolstore.h"
#include "pool/poolcommand.h"
#include "pool/poolinputs.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace sievegate::pool {

namespace {

// Sleeps until the Unix time wake; false when Ctrl-C or SIGTERM came first.
bool sleepUntil(std::int64_t wake) {
    namespace net = boost::asio;
    net::io_context io;
    net::signal_set signals(io, SIGINT, SIGTERM);
    // A wake time already past gives a wait of 0 seconds, not a negative one.
    net::steady_timer timer(io, std::chrono::seconds(std::max<std::int64_t>(wake - unixNow(), 0)));
    bool interrupted = false;
    signals.async_wait([&](const boost::system::error_code& error, int) {
        // Cancelled by the timer's handler: the time is up and no signal came.
        if (error)
            return;
        interrupted = true;
        timer.cancel();
    });
    // Each handler cancels the other wait, because io.run() returns only when neither is pending.
    timer.async_wait([&](const boost::system::error_code&) { signals.cancel(); });
    io.run();
    return !interrupted;
}

// Gathers the whole list before the check starts. Only dueOnly sets a limit, the start of the
// cycle.
ProxyList listToCheck(PoolStore& pool, bool dueOnly, std::int64_t now) {
    std::vector<ProxyEntry> entries;
    PoolSelection selection;
    if (dueOnly)
        selection.dueAt = now;
    pool.forEach(selection, [&](const ProxyRecord& record) { entries.push_back(record.entry); });
    ProxyList list;
    list.appendEntries(std::move(entries));
    return list;
}

} // namespace

int runPoolCheck(const PoolOptions& options, const std::string& programFile) {
    // Settings and country database are loaded once, ahead of the loop, so every cycle works with
    // the same ones.
    const auto settings = std::make_shared<const SettingsValues>(
        cli::runSettings(cli::loadProgramSettings(programFile), options.check));
    std::shared_ptr<const CountryDatabase> countries;
    try {
        countries = cli::openCountryDatabase(*settings);
    } catch (const std::exception& e) {
        poolFail(e.what());
        return exitBadInput;
    }

    PoolStore pool(options.poolFile, false);
    PoolCheckerLock lock(options.poolFile);
    if (!lock.tryTake()) {
        // The holder may be unknown, and the message then needs other words.
        const std::string holder = lock.holder().empty() ? "another process" : lock.holder();
        if (!options.wait) {
            poolFail("the pool \"" + options.poolFile + "\" is busy: " + holder +
                     " checks it (--wait waits until it is done)");
            return exitBusy;
        }
        poolFail("the pool \"" + options.poolFile + "\" is busy: " + holder +
                 " checks it; waiting until it is done");
        lock.take();
    }

    for (;;) {
        // One moment serves the whole cycle: the refresh, the choice of due proxies and the latest
        // time of the next cycle.
        const std::int64_t cycleStart = unixNow();
        if (options.every)
            refreshSources(pool, cycleStart);
        ProxyList list = listToCheck(pool, options.dueOnly, cycleStart);
        // An empty list does not end a run with --every; it goes on to the sleep below.
        if (list.empty()) {
            std::fprintf(stderr, "sievegate-pool: nothing is due\n");
        } else {
            const auto start = std::chrono::steady_clock::now();
            // A new recorder for each cycle, so the removed count in the summary is that of this
            // cycle.
            PoolRecorder recorder(pool, options.schedule);
            const cli::RunEnd end =
                cli::checkEveryRow({list, settings, {}, countries, &recorder, true});
            // finish() comes before the summary, and a failure to write ends the command even with
            // --every.
            if (const auto error = recorder.finish()) {
                poolFail(*error);
                return exitWriteFailed;
            }
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            std::fprintf(stderr,
                         "sievegate-pool: %s%zu of %zu checked: %zu working, %zu failed, %lld "
                         "removed in %.1f s\n",
                         end.aborted   ? "Aborted. "
                         : end.stopped ? "Stopped. "
                                       : "",
                         end.finished, list.size(), end.success, end.failed,
                         static_cast<long long>(recorder.dropped()), elapsed.count());
            if (end.stopped || end.aborted)
                return exitDone;
        }
        if (!options.every)
            return exitDone;
        // The next cycle: when the next proxy is due, and at the latest after
        // --every (the sources are fetched again then), never at once.
        const std::int64_t now = unixNow();
        // With --every 600, a cycle started at 1000 and now 1030: a proxy due at 1300 wakes it at
        // 1300, one overdue since 900 at 1031, and with none due the limit of 1600 holds. If the
        // check lasted until 1700, the wake time is 1701 at the latest.
        const std::int64_t due = pool.nextDue().value_or(now + *options.every);
        const std::int64_t wake =
            std::min(std::max(due, now + 1), std::max(cycleStart + *options.every, now + 1));
        if (!sleepUntil(wake))
            return exitDone;
    }
}

} // namespace sievegate::pool
