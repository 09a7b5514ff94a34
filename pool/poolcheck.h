#pragma once

#include "pool/pooloptions.h"

#include <string>

namespace sievegate::pool {

// sievegate-pool check: the pool's proxies (or those due) through the run
// engine, every outcome recorded; with --every, again and again until Ctrl-C
// or SIGTERM. Returns the exit status.
int runPoolCheck(const PoolOptions& options, const std::string& programFile);

} // namespace sievegate::pool
