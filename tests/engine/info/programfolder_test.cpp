/*
 * Builds small program trees in scratch folders and checks which folder programFilesFolder() names
 * and what isInstalledProgram() says. Each case gets a fresh prefix with an empty file as the
 * program, so the answers depend on where a Languages folder lies. A second test checks the
 * build's relative share path as text alone.
 */
#include "engine/info/programfolder.h"

#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using sievegate::testsupport::ScratchFolder;

namespace {

using namespace sievegate;
namespace fs = std::filesystem;

// The share folder of an installed program, from its bin folder.
const std::string installedFiles = std::string("bin/") + SIEVEGATE_INSTALLED_FILES_FROM_BIN;

TEST(ProgramFolder, ReadOnlyFilesBesideTheProgramOrInTheInstalledShareFolder) {
    struct Case {
        const char* what;
        std::vector<std::string> folders; // made under the prefix
        std::vector<std::string> files;
        std::string expectedFolder; // under the prefix, no trailing "/"
        bool installed;
    };
    // The expected share folder is normalised, so the result must have any ".." steps folded away.
    const std::vector<Case> cases = {
        {"build tree: Languages beside the program", {"bin/Languages"}, {}, "bin", false},
        {"installed: Languages in the share folder",
         {installedFiles + "/Languages"},
         {},
         fs::path(installedFiles).lexically_normal().string(),
         true},
        {"a copy with its files beside it wins over an installed one",
         {"bin/Languages", installedFiles + "/Languages"},
         {},
         "bin",
         false},
        {"neither: the program's folder, as before", {}, {}, "bin", false},
        {"a file called Languages is no folder of language files",
         {installedFiles},
         {installedFiles + "/Languages"},
         "bin",
         false},
    };
    for (const Case& c : cases) {
        ScratchFolder prefix;
        // Folders come first: the last case writes its Languages file into a share folder made
        // here.
        for (const std::string& folder : c.folders)
            fs::create_directories(prefix / folder);
        for (const std::string& file : c.files)
            prefix.write(file, "");
        const std::string program = prefix.write("bin/sievegate", "");
        EXPECT_EQ(programFilesFolder(program), prefix / c.expectedFolder) << c.what;
        EXPECT_EQ(isInstalledProgram(program), c.installed) << c.what;
    }
}

TEST(ProgramFolder, DebianLayoutMapsBinToShareSievegate) {
    // The package installs /usr/bin/sievegate and /usr/share/sievegate/Languages.
    EXPECT_EQ((fs::path("/usr/bin") / SIEVEGATE_INSTALLED_FILES_FROM_BIN).lexically_normal(),
              "/usr/share/sievegate");
}

} // namespace
