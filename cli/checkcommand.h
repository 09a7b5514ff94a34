#pragma once

#include <string>
#include <vector>

namespace sievegate::cli {

// Exit statuses of sievegate-check.
inline constexpr int ExitCompleted = 0;    // the run completed, whatever the proxies did
inline constexpr int ExitOutputFailed = 1; // the CSV could not be written
inline constexpr int ExitBadInput = 2;     // bad options or an unreadable input file

// The whole command: options, settings, input, run, output. programFile is the
// running program file (its folder may hold settings.ini).
int RunCheckCommand(const std::string& programFile, const std::vector<std::string>& args);

} // namespace sievegate::cli
