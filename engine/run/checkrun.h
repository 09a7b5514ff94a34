#pragma once

#include "engine/list/proxylist.h"
#include "engine/probe/probe.h"
#include "engine/probe/probesession.h"
#include "engine/run/rowoutcome.h"
#include "engine/settings/settingsvalues.h"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sievegate {

// The process-wide stop request shared by all runs: set by "STOP", cleared when a
// run starts, read before each row is probed.
extern std::atomic<bool> StopRequested;

// The process-wide abort request, for a program that is about to end (a second
// Ctrl-C): a run under way stops at once, abandons its probes without a result
// (their rows keep what ResetRowStatus gave them) and returns without
// RunFinished. An aborted run leaves its connections behind for the process to
// close as it ends. Read every 50 ms; never cleared by a run.
extern std::atomic<bool> AbortRequested;

// The steps a run hands to its front end; the run never touches the list itself.
// In sequential mode every step comes from the run's own thread, one at a time,
// and each may wait until the thread that owns the list has carried it out. In
// parallel mode ResetRowStatus and ShowRowResult come from several threads at
// once, as many rows finish together, and must not wait for the owner thread: a
// front end that shows them on a window queues them and shows them in batches.
class CheckRunHost {
public:
    virtual ~CheckRunHost() = default;

    // Sequential mode, before each row: "Checking " + caption + "...". Nothing
    // when the row is gone.
    virtual void ShowCheckingRow(RowId id) = 0;
    // Sequential mode, after each row: only waits for the owner thread.
    virtual void WaitForMainThread() = 0;
    // Parallel mode, once before the loop: "Checking (Multi-Thread)...".
    virtual void ShowMultiThreadStatus() = 0;
    // Parallel mode, once before the loop, when the open-files limit does not
    // leave a descriptor for each probe wished for: note says how many probes the
    // run keeps in flight instead and why.
    virtual void ShowParallelChecksLowered(const std::string& note) = 0;
    // Sets the row to "Not Checked" without error and returns its caption;
    // nullopt when the row is gone, and the row is then skipped.
    virtual std::optional<std::string> ResetRowStatus(RowId id) = 0;
    // Writes the outcome into the row (when it still exists). page is the whole
    // page the probe fetched, for a front end that shows or keeps the pages of
    // "Success" rows; it is empty when the probe failed. Handed over, so that a
    // front end can keep it without a copy.
    virtual void ShowRowResult(RowId id, const RowOutcome& outcome, std::string page) = 0;
    // Once at the end of the run, in both modes.
    virtual void RunFinished() = 0;
};

// Where a run takes its settings: called once at the start of the run for the
// mode and the number of probes in flight, and once at the start of each row,
// whose probe keeps that snapshot.
using SettingsSource = std::function<std::shared_ptr<const SettingsValues>()>;
// One probe as a coroutine; the run starts many of them on its own threads.
using ProbeFunction = std::function<boost::asio::awaitable<ProbeOutcome>(ProbeRequest)>;

// How many probes a run keeps in flight, after the open-files limit.
struct ParallelFit {
    std::size_t width = 0;
    // Set when the width had to be lowered: what the front end tells the user.
    std::optional<std::string> note;
};

// One run over a queue of rows. CheckProxies blocks until the run is done; it is
// meant to run on a thread of its own, and carries the probes on a few threads
// of its own (as many as the machine has hardware threads).
class CheckRun {
public:
    // By default the run follows the process-wide settings, so that a change in
    // the settings dialog reaches the rows that start after it, and probes with
    // RunProbe.
    CheckRun(std::vector<RowId> rowIds, CheckRunHost& host,
             SettingsSource settings = CurrentSettings, ProbeFunction probe = RunProbe);

    // Reads the mode once. Sequential: one row after another. Parallel: up to
    // parallelWidth rows in flight (fitted to the open-files limit), started in
    // queue order and finishing in any order. Then RunFinished - unless
    // AbortRequested ended the run, or a step of the host failed, which comes
    // back from here as the same exception once the rows under way are done.
    void CheckProxies();

    // Rows in flight at once in parallel mode for n rows: the settings'
    // ParallelChecks, or with 0 (automatic) twice the hardware threads; never
    // more than n.
    static std::size_t parallelWidth(const SettingsValues& settings, std::size_t n);
    // The automatic width for n rows.
    static std::size_t parallelWidth(std::size_t n);
    // Lowers width so that every probe finds a descriptor: the soft open-files
    // limit, less those open now and a reserve for the program's own files and
    // name lookups.
    static ParallelFit fitToOpenFiles(std::size_t width, std::size_t openFilesLimit,
                                      std::size_t openNow);

private:
    struct Lanes;
    struct StartedRow;

    bool runLanes(std::size_t lanes, bool sequential);
    boost::asio::awaitable<void> parallelLane(Lanes& lanes);
    boost::asio::awaitable<void> sequentialLane(Lanes& lanes);
    // Resets the row and takes its settings snapshot; nullopt when the row is
    // gone or its reset failed.
    std::optional<StartedRow> startRow(RowId id);
    // Takes the next row of the queue that can start; nullopt at the end of the
    // queue or once the run stops.
    std::optional<StartedRow> startNextRow(Lanes& lanes);
    boost::asio::awaitable<void> checkRow(StartedRow row);

    std::vector<RowId> m_rowIds;
    CheckRunHost& m_host;
    SettingsSource m_settings;
    ProbeFunction m_probe;
};

} // namespace sievegate
