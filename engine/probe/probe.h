#pragma once

#include "engine/probe/probeoutcome.h"
#include "engine/probe/proberequest.h"

#include <boost/asio/awaitable.hpp>

namespace sievegate {

// One probe as a coroutine on the caller's executor, so that one io_context can
// carry many probes at once. Takes the request by value: the coroutine outlives
// the call that starts it, so it keeps its own copy. Expected network failures
// never throw; they end in a failure outcome.
boost::asio::awaitable<ProbeOutcome> runProbe(ProbeRequest request);

} // namespace sievegate
