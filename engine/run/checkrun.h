#pragma once

#include "engine/list/proxylist.h"
#include "engine/probe/probe.h"
#include "engine/run/rowoutcome.h"
#include "engine/settings/settingsvalues.h"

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
// mode, and once at the start of each row, whose probe keeps that snapshot.
using SettingsSource = std::function<std::shared_ptr<const SettingsValues>()>;
using ProbeFunction = std::function<ProbeOutcome(const ProbeRequest&)>;

// One run over a queue of rows. CheckProxies blocks until the run is done; it is
// meant to run on a worker thread of its own.
class CheckRun {
public:
    // By default the run follows the process-wide settings, so that a change in
    // the settings dialog reaches the rows that start after it, and probes with
    // ProbeProxy.
    CheckRun(std::vector<RowId> rowIds, CheckRunHost& host,
             SettingsSource settings = CurrentSettings, ProbeFunction probe = ProbeProxy);

    // Reads the mode once; sequential or at most min(2 x hardware threads, n)
    // rows at once, started in queue order; then RunFinished.
    void CheckProxies();
    // Checks one row: reset, split, probe with the settings snapshot of this
    // moment, result.
    void CheckProxy(RowId rowId);

    // Largest number of rows probed at once in parallel mode for n rows.
    static std::size_t parallelWidth(std::size_t n);

private:
    std::vector<RowId> m_rowIds;
    CheckRunHost& m_host;
    SettingsSource m_settings;
    ProbeFunction m_probe;
};

} // namespace sievegate
