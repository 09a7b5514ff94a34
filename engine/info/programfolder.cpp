/*
 * Decides from the folders on disk where the read-only files are. No answer is cached, so each
 * call looks at the disk again.
 */
#include "engine/info/programfolder.h"

#include <filesystem>
#include <system_error>

namespace sievegate {

namespace {

namespace fs = std::filesystem;

// The share folder relative to the bin folder ("../share/sievegate"), from the
// build's install folders.
constexpr const char* installedFilesFromBin = SIEVEGATE_INSTALLED_FILES_FROM_BIN;

// The error_code overload makes a missing or unreadable folder count as false instead of throwing.
bool holdsLanguages(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder / "Languages", error);
}

fs::path installedFilesFolder(const fs::path& programFolder) {
    // Works on the text alone: "/usr/bin" with "../share/sievegate" becomes
    // "/usr/share/sievegate", and symbolic links are not resolved.
    return (programFolder / installedFilesFromBin).lexically_normal();
}

} // namespace

std::string programFilesFolder(const std::string& programFile) {
    const fs::path programFolder = fs::path(programFile).parent_path();
    if (isInstalledProgram(programFile)) {
        std::string folder = installedFilesFolder(programFolder).string();
        // Normalizing keeps a trailing slash; the size test leaves the root "/" intact.
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    return programFolder.string();
}

bool isInstalledProgram(const std::string& programFile) {
    const fs::path programFolder = fs::path(programFile).parent_path();
    return !holdsLanguages(programFolder) && holdsLanguages(installedFilesFolder(programFolder));
}

} // namespace sievegate
