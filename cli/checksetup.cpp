#include "cli/checksetup.h"

#include "engine/info/versioninfo.h"
#include "engine/settings/settingsfile.h"

#include <exception>

namespace sievegate::cli {

SettingsValues LoadProgramSettings(const std::string& programFile) {
    // The data folder is named after the company and product of the version
    // record, the names ReadProgramIdentity gives the desktop program. Only the
    // two names are read here, over this build's names: a record that is missing
    // or lacks an entry, which would make ReadProgramIdentity throw or give empty
    // names, still leaves a sensible folder.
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
