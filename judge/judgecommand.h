#pragma once

#include <string>
#include <vector>

namespace sievegate::judge {

// Runs sievegate-judge with argv[1..] until SIGINT or SIGTERM; returns the exit
// status: 0 stopped, 1 could not start, 2 bad options.
int runJudgeCommand(const std::vector<std::string>& args);

} // namespace sievegate::judge
