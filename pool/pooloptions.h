#pragma once

#include "cli/checkoptions.h"
#include "engine/pool/poolschedule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sievegate::pool {

// What the command line of sievegate-pool asks for.
struct PoolOptions {
    // add, check, list, sources or record; empty with --help or --version.
    std::string command;
    std::string poolFile;
    // add: files, addresses or "-"; record: result files or "-".
    std::vector<std::string> inputs;
    // check: the check options; list: the format, the filters and -o.
    cli::CheckOptions check;
    // check
    bool dueOnly = false;
    std::optional<std::int64_t> every; // seconds between cycles; nullopt: one cycle
    bool wait = false;                 // wait for a busy pool instead of ending
    PoolSchedule schedule;
    // list
    std::optional<double> minUptime;        // share of the recent checks, 0 to 1
    std::optional<std::int64_t> seenWithin; // seconds since it last worked
    bool help = false;
    bool version = false;
};

// Parses argv[1..]; throws std::invalid_argument with a message for the user.
PoolOptions parsePoolOptions(const std::vector<std::string>& args);

// The --help text.
std::string poolUsage();

} // namespace sievegate::pool
