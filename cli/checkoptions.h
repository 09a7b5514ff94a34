#pragma once

#include "engine/export/exportformat.h"
#include "engine/export/rowfilter.h"

#include <optional>
#include <string>
#include <vector>

namespace sievegate::cli {

// What the command line of sievegate-check asks for. Unset optionals leave the
// value of settings.ini in force.
struct CheckOptions {
    std::vector<std::string> inputFiles; // "-" is standard input
    std::string outputFile;              // empty: standard output
    std::string pagesFolder;             // empty: pages are not written
    std::optional<std::string> testUrl;
    std::optional<int> connectTimeout;
    std::optional<int> readTimeout;
    std::optional<std::string> userAgent;
    std::optional<std::string> defaultProtocol;
    std::optional<int> parallelChecks; // 0: automatic
    bool sequential = false;
    // Text a page must hold to count as working; empty: no such check.
    std::optional<std::string> expectedText;
    std::optional<std::string> geoDatabase; // file of address ranges and countries
    ExportFormat format = ExportFormat::Csv;
    RowFilter filter;     // which rows are written
    std::string poolFile; // empty: the run is recorded in no pool
    bool help = false;
    bool version = false;
};

// Parses argv[1..]; throws std::invalid_argument with a message for the user.
CheckOptions parseCheckOptions(const std::vector<std::string>& args);

// The --help text.
std::string checkUsage();

} // namespace sievegate::cli
