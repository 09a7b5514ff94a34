#pragma once

#include <string>

namespace sievegate::cli {

struct CheckIdentity {
    std::string caption;     // company name + " - " + product name
    std::string versionText; // "%d.%d" of the file version
};

// Reads the version record of programFile. Throws std::system_error.
CheckIdentity ReadProgramIdentity(const std::string& programFile);

// Loads settings.ini from the data folder that belongs to programFile, as the
// desktop program does. A program file without a version record uses the
// company and product names of this build.
void LoadProgramSettings(const std::string& programFile);

} // namespace sievegate::cli
