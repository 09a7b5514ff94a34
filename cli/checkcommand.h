#pragma once

#include <string>
#include <vector>

namespace sievegate::cli {

// Exit statuses of sievegate-check.
inline constexpr int exitCompleted = 0;    // the run completed, whatever the proxies did
inline constexpr int exitOutputFailed = 1; // the CSV or the pool could not be written
inline constexpr int exitBadInput = 2;     // bad options or an unreadable input file

// The whole command: options, settings, input, run, output. programFile is the
// running program file (its folder may hold settings.ini).
int runCheckCommand(const std::string& programFile, const std::vector<std::string>& args);

} // namespace sievegate::cli
