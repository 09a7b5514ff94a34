#pragma once

#include "engine/list/proxylist.h"
#include "engine/probe/probeoutcome.h"

#include <string>

namespace sievegate {

// What a row shows after its probe.
struct RowOutcome {
    RowStatus status = RowStatus::Failed;
    std::string error;
};

// The outcome rule of a row: a failed probe shows its message with each CR LF
// turned into a blank; a page that is not blank is "Success"; a blank page is
// "Failed" with "Empty response.". A page that itself starts with "###ERROR###"
// reads as a failure whose message is the rest of the page, made safe to show
// (safePeerText: no control characters, at most 512 characters).
RowOutcome evaluateProbeOutcome(const ProbeOutcome& probe);

} // namespace sievegate
