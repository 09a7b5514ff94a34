#include "cli/checksetup.h"

#include "engine/info/versioninfo.h"
#include "engine/settings/settingsfile.h"

#include <exception>

namespace sievegate::cli {

void LoadProgramSettings(const std::string& programFile) {
    VersionData data;
    data.CompanyName = SIEVEGATE_COMPANY_NAME;
    data.ProductName = SIEVEGATE_PRODUCT_NAME;
    try {
        ReadVersionData(programFile, data);
    } catch (const std::exception&) {
        // Keep this build's names: the settings still load from a sensible folder.
    }
    LoadSettingsFile(programFile == "/proc/self/exe" ? ProgramFilePath() : programFile,
                     data.CompanyName, data.ProductName);
}

} // namespace sievegate::cli
