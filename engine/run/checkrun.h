#pragma once

#include "engine/probe/probe.h"
#include "engine/run/runevents.h"
#include "engine/run/runqueue.h"
#include "engine/run/stopsignal.h"
#include "engine/settings/settingsvalues.h"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sievegate {

// Where a run takes its settings: called once when the run starts, for the mode
// and the number of probes in flight, and once at the start of each row, whose
// probe keeps that snapshot.
using SettingsSource = std::function<std::shared_ptr<const SettingsValues>()>;
// One probe as a coroutine; the run starts many of them on its own threads.
using ProbeFunction = std::function<boost::asio::awaitable<ProbeOutcome>(ProbeRequest)>;

// How many probes a run keeps in flight, after the open-files limit.
struct ParallelFit {
    std::size_t width = 0;
    // Set when the width had to be lowered: what the front end tells the user.
    std::optional<std::string> note;
};

// What a run is given by whoever starts it.
struct RunSetup {
    std::shared_ptr<RunQueue> queue;
    SettingsSource settings;
    // Shared by the runs of one front end; read before each row starts.
    std::shared_ptr<const StopSignal> stop;
    ProbeFunction probe = runProbe;
    // The ISO code of an address's country, empty when unknown; empty
    // function: countries are not looked up. Called from the run's threads.
    std::function<std::string(std::string_view address)> countryOf = {};
};

// One run over a queue of rows: up to N probes in flight as coroutines on an
// io_context of the run's own, carried by as many threads as the machine has
// hardware threads (or fewer). Sequential mode is the same loop with one probe
// in flight. Rows start in queue order and finish in any order; what happens is
// reported to events, from the run's threads.
// When the first working row's page turns out to be a judge's answer, the run
// fetches the test URL once directly (no proxy) to learn the user's own address,
// which every judged row is graded against; rows whose pages arrive before that
// fetch ends are reported when it does.
class CheckRun {
public:
    CheckRun(RunSetup setup, RunEvents& events);
    // Waits for the run's threads to end, unless the run was aborted (see abort).
    ~CheckRun();
    CheckRun(const CheckRun&) = delete;
    CheckRun& operator=(const CheckRun&) = delete;

    // Reads the mode once and starts the run's threads; returns at once. A note
    // (fewer probes in flight than asked for, or a big run at the automatic
    // width) is reported before it returns.
    // Throws when not even one thread can be started.
    void start();
    // After start: whether the run checks one row after another.
    bool sequential() const { return m_sequential; }
    // Until the run is over: runFinished has been reported, or it was aborted.
    void wait();
    // Whether the run is over, without waiting.
    bool over() const;
    // Ends the run at once, from any thread: the probes under way are abandoned
    // without a result (their rows keep what rowStarted gave them) and
    // runFinished does not come. The run's connections and io_context are left
    // for the process to close as it ends, since a name lookup still running
    // may later reach into them: meant for a program that is about to end.
    void abort();

    // Rows in flight at once in parallel mode for n rows: the settings'
    // ParallelChecks, or with 0 (automatic) twice the hardware threads; never
    // more than n.
    static std::size_t parallelWidth(const SettingsValues& settings, std::size_t n);
    // Lowers width so that every probe finds a descriptor: the soft open-files
    // limit, less those open now and a reserve for the program's own files and
    // name lookups.
    static ParallelFit fitToOpenFiles(std::size_t width, std::size_t openFilesLimit,
                                      std::size_t openNow);
    // The most probes in flight fitToOpenFiles lets a run have.
    static std::size_t openFilesAllowance(std::size_t openFilesLimit, std::size_t openNow);
    // For a parallel run of more than 1,000 rows at the automatic width: how
    // to check more at once, and how many the open-files limit allows.
    static std::optional<std::string> automaticWidthNote(const SettingsValues& settings,
                                                         std::size_t rows, std::size_t width,
                                                         std::size_t allowance);

private:
    struct Lanes;
    struct Judging;
    struct HeldRow;

    boost::asio::awaitable<void> lane();
    boost::asio::awaitable<void> checkRow(RunRow row);
    boost::asio::awaitable<void> learnOwnAddress(std::shared_ptr<const SettingsValues> settings);
    void reportRow(RowId id, ProbeOutcome& probe, const SettingsValues& settings,
                   std::string_view entryHost, const JudgeBaseline* baseline);
    void laneEnded();

    RunSetup m_setup;
    RunEvents& m_events;
    bool m_sequential = false;
    std::unique_ptr<Lanes> m_lanes;
};

} // namespace sievegate
