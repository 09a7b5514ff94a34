#pragma once

#include "engine/list/proxylist.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

struct SettingsValues;

// The process-wide stop request shared by all runs: set by "STOP", cleared when a
// run starts, read before each row is probed.
extern std::atomic<bool> StopRequested;

// What a row shows after its probe.
struct RowOutcome {
    RowStatus status = RowStatus::Failed;
    std::string error;
};

// The outcome rule for a probe result probeResult: a failure shows its message with each
// CR LF turned into a blank; a page that is not blank is "Success"; a blank page is
// "Failed" with "Empty response.".
RowOutcome EvaluateProbeResult(std::string_view probeResult);

// The steps a run hands to its front end. Each call returns only after the front
// end has carried it out on the thread that owns the list; the run never touches
// the list itself.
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
    // Sets the row to "Not Checked" without error and returns its caption;
    // nullopt when the row is gone, and the row is then skipped.
    virtual std::optional<std::string> ResetRowStatus(RowId id) = 0;
    // Writes the outcome into the row (when it still exists); probeResult is the whole
    // probe result, for a front end that shows pages.
    virtual void ShowRowResult(RowId id, const RowOutcome& outcome, const std::string& probeResult) = 0;
    // Once at the end of the run, in both modes.
    virtual void RunFinished() = 0;
};

// The arguments of one probe, as CheckProxy hands them over.
struct ProbeCall {
    std::string URL, Protocol, Host, Port, Username, Password;
};
using ProbeFunction = std::function<std::string(const ProbeCall&, const SettingsValues&)>;

// One run over a queue of rows. CheckProxies blocks until the run is done; it is
// meant to run on a worker thread of its own.
class CheckRun {
public:
    // probe defaults to ProbeProxy.
    CheckRun(std::vector<RowId> rowIds, CheckRunHost& host, ProbeFunction probe = {});

    // Reads the mode once; sequential or at most min(2 x hardware threads, n)
    // rows at once, started in queue order; then RunFinished.
    void CheckProxies();
    // Checks one row: reset, split, probe with the settings snapshot of this
    // moment, result.
    void CheckProxy(RowId rowId);

    // Largest number of rows probed at once in parallel mode for n rows.
    static std::size_t parallelWidth(std::size_t n);

private:
    std::vector<RowId> m_domainNumbers;
    CheckRunHost& m_host;
    ProbeFunction m_probe;
};

} // namespace sievegate
