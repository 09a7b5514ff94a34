#include "cli/checksetup.h"

#include "engine/info/versioninfo.h"
#include "engine/settings/settingsfile.h"

#include <exception>

namespace sievegate::cli {

SettingsValues LoadProgramSettings(const std::string& programFile) {
    // The data folder is named after the company and product of the version
    // record, the names the desktop program takes from ReadProgramIdentity. They
    // are read here on their own, over this build's names, so that a program
    // file whose record is missing or lacks an entry (ReadProgramIdentity would
    // throw or give empty names) still finds a sensible folder.
    VersionData data;
    data.CompanyName = SIEVEGATE_COMPANY_NAME;
    data.ProductName = SIEVEGATE_PRODUCT_NAME;
    try {
        ReadVersionData(programFile, data);
    } catch (const std::exception&) {
        // The names of this build stay.
    }
    LoadSettingsFile(programFile == "/proc/self/exe" ? ProgramFilePath() : programFile,
                     data.CompanyName, data.ProductName);
    return *CurrentSettings();
}

} // namespace sievegate::cli
