#include "cli/checksetup.h"

#include "engine/info/versioninfo.h"
#include "engine/settings/settingsfile.h"

#include <exception>

namespace sievegate::cli {

SettingsValues loadProgramSettings(const std::string& programFile) {
    // The data folder is named after the company and product of the version
    // record, the names the desktop program takes from readProgramIdentity. They
    // are read here on their own, over this build's names, so that a program
    // file whose record is missing or lacks an entry (readProgramIdentity would
    // throw or give empty names) still finds a sensible folder.
    VersionData data;
    data.companyName = SIEVEGATE_COMPANY_NAME;
    data.productName = SIEVEGATE_PRODUCT_NAME;
    try {
        readVersionData(programFile, data);
    } catch (const std::exception&) {
        // The names of this build stay.
    }
    loadSettingsFile(programFile == "/proc/self/exe" ? programFilePath() : programFile,
                     data.companyName, data.productName);
    return *currentSettings();
}

} // namespace sievegate::cli
