#pragma once

#include "cli/checkoptions.h"
#include "cli/runrecorder.h"
#include "engine/list/protocol.h"
#include "engine/list/proxylist.h"

#include <functional>
#include <string>
#include <string_view>

namespace sievegate::cli {

// Makes an output's text in blocks, handing each to write.
using OutputProducer =
    std::function<void(const std::function<void(std::string_view block)>& write)>;

// Writes what produce makes: to standard output (name empty or "-"), into a
// device or pipe as it stands, or as a file that is replaced whole only once
// everything is written. Throws with a message for the user when that fails.
void writeOutput(const std::string& name, const OutputProducer& produce);

// Writes the checked rows in the format and through the filter the options ask
// for: to standard output (no -o, or "-"), into a device or pipe as it stands,
// or as a file that is replaced whole only once everything is written. Throws
// with a message for the user when that fails.
void writeResults(const CheckOptions& options, const ProxyList& list, const RowFacts& facts,
                  Protocol defaultProtocol);

} // namespace sievegate::cli
