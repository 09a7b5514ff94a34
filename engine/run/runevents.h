#pragma once

#include "engine/list/proxylist.h"
#include "engine/run/rowoutcome.h"

#include <string>

namespace sievegate {

// What a run reports to whoever started it, as it happens. Calls come from the
// run's own threads, in parallel mode from several at once, and must not wait
// for another thread (a window queues them and shows them in batches).
class RunEvents {
public:
    virtual ~RunEvents() = default;

    // A row's check begins: the row shows "Not Checked" without error until its
    // result comes.
    virtual void rowStarted(RowId id) = 0;
    // The row's outcome. page is the whole page the probe fetched, for a front
    // end that shows or keeps the pages of "Success" rows, and empty when the
    // probe failed; handed over, so that it can be kept without a copy.
    virtual void rowFinished(RowId id, const RowOutcome& outcome, std::string page) = 0;
    // Something the user should know about the run as a whole; comes from the
    // thread that starts the run, before its first row.
    virtual void note(const std::string& text) = 0;
    // The run is over: every row it started has finished. Not after an abort.
    virtual void runFinished() = 0;
};

} // namespace sievegate
