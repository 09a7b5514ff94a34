#pragma once

#include <string>
#include <vector>

namespace sievegate::pool {

// Exit statuses of sievegate-pool.
inline constexpr int exitDone = 0;
inline constexpr int exitWriteFailed = 1; // the pool or the output could not be written
inline constexpr int exitBadInput = 2;    // bad options, an unreadable input or pool
inline constexpr int exitBusy = 3;        // another process checks the pool

// Writes "sievegate-pool: message" to standard error.
void poolFail(const std::string& message);

// The whole command. programFile is the running program file (its folder may
// hold settings.ini).
int runPoolCommand(const std::string& programFile, const std::vector<std::string>& args);

} // namespace sievegate::pool
