#pragma once

#include "engine/probe/probeoutcome.h"
#include "engine/probe/proberequest.h"

#include <cstdint>
#include <string_view>

namespace sievegate {

// Fetches request.url through the request's proxy and returns the decoded page
// or the failure message. Never throws for anything that goes wrong during the
// fetch. Blocks the calling thread; safe to call on many threads at once.
ProbeOutcome ProbeProxy(const ProbeRequest& request);

// The proxy port a port text stands for: a 32-bit integer (ParseIntegerText) taken
// modulo 65536, or defaultPort when the text is not an integer. "0" stays 0.
std::uint16_t ProxyPortNumber(std::string_view port, std::uint16_t defaultPort);

} // namespace sievegate
