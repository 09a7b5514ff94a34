#pragma once

#include "engine/settings/settingsvalues.h"

#include <string>

namespace sievegate::cli {

// Loads settings.ini from the data folder that belongs to programFile, as the
// desktop program does, and returns its values. A program file without a version
// record uses the company and product names of this build.
SettingsValues loadProgramSettings(const std::string& programFile);

} // namespace sievegate::cli
