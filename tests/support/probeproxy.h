#pragma once

#include "engine/probe/probeoutcome.h"
#include "engine/probe/proberequest.h"

namespace sievegate {

// Fetches request.url through the request's proxy and returns the decoded page
// or the failure message. Never throws for anything that goes wrong during the
// fetch. Blocks the calling thread; safe to call on many threads at once. The
// blocking form of runProbe for tests and benchmarks.
ProbeOutcome probeProxy(const ProbeRequest& request);

} // namespace sievegate
