#pragma once

#include <string>

namespace sievegate::cli {

// Loads settings.ini from the data folder that belongs to programFile, as the
// desktop program does. A program file without a version record uses the
// company and product names of this build.
void LoadProgramSettings(const std::string& programFile);

} // namespace sievegate::cli
