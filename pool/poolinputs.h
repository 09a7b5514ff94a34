#pragma once

#include "engine/list/proxyentry.h"
#include "engine/pool/poolstore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sievegate::pool {

// Whether an input names a list address rather than a file.
bool isListAddress(const std::string& input);

// The proxies of a list file, a list address or standard input ("-"),
// normalised as the window does. Throws std::runtime_error with the reason.
std::vector<ProxyEntry> readInputEntries(const std::string& input);

// Adds one input's proxies to the pool; an address is remembered as a source,
// and its fetch noted there, failed or not. Writes a line about it to standard
// error. Throws PoolError when the pool can't be written, and
// std::runtime_error when the input can't be read.
void addInput(PoolStore& pool, const std::string& input, std::int64_t now);

// Fetches every source of the pool again and adds what it names. A source that
// can't be fetched is noted and told, and the others go on.
void refreshSources(PoolStore& pool, std::int64_t now);

// Seconds since the Unix epoch, now.
std::int64_t unixNow();

} // namespace sievegate::pool
