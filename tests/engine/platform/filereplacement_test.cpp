#include "engine/platform/filereplacement.h"

#include "engine/platform/fileio.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using sievegate::testsupport::ScratchFolder;

namespace sievegate {
namespace {

namespace fs = std::filesystem;

unsigned permissionsOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(FileReplacementTest, ReplacesTheContentAndKeepsTheMode) {
    ScratchFolder folder;
    const std::string file = folder.write("list.csv", "old contents, longer than the new\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    {
        FileReplacement replacement(file);
        replacement.write("new ");
        replacement.write("");
        replacement.write("contents");
        // Nothing shows before the commit.
        EXPECT_EQ(ScratchFolder::read(file), "old contents, longer than the new\r\n");
        replacement.commit();
    }
    EXPECT_EQ(ScratchFolder::read(file), "new contents");
    EXPECT_EQ(permissionsOf(file), 0640u);

    // A file that did not exist is made, with the mode the umask leaves.
    const mode_t umask = ::umask(027);
    replaceFile(folder / "fresh.csv", "fresh");
    ::umask(umask);
    EXPECT_EQ(ScratchFolder::read(folder / "fresh.csv"), "fresh");
    EXPECT_EQ(permissionsOf(folder / "fresh.csv"), 0640u);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"fresh.csv", "list.csv"}));
}

TEST(FileReplacementTest, WritesThroughASymbolicLinkAndKeepsTheLink) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // link, what it points to
        std::string written;                                    // the file that gets the text
    } cases[] = {
        {"relative link", {{"link.csv", "data/list.csv"}}, "data/list.csv"},
        {"absolute link", {{"link.csv", "<folder>/data/list.csv"}}, "data/list.csv"},
        {"link to a link",
         {{"link.csv", "middle.csv"}, {"middle.csv", "data/list.csv"}},
         "data/list.csv"},
        {"link relative to its own folder", {{"data/link.csv", "list.csv"}}, "data/list.csv"},
        {"link to a file not made yet", {{"link.csv", "data/new.csv"}}, "data/new.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string target = folder.write("data/list.csv", "old");
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        for (const auto& [link, pointsTo] : c.links) {
            const std::string resolved =
                pointsTo.starts_with("<folder>") ? folder.path() + pointsTo.substr(8) : pointsTo;
            fs::create_symlink(resolved, folder / link);
        }
        const std::string path = folder / c.links.front().first;
        replaceFile(path, "new");
        EXPECT_EQ(ScratchFolder::read(folder / c.written), "new");
        for (const auto& [link, pointsTo] : c.links)
            EXPECT_TRUE(fs::is_symlink(folder / link)) << link;
        EXPECT_EQ(permissionsOf(target), 0600u);
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

TEST(FileReplacementTest, FailuresLeaveTheOldFileAndNoTemporaryFile) {
    ScratchFolder folder;
    const std::string file = folder.write("list.csv", "old");

    // Given up before the commit: a save that stopped half-way.
    {
        FileReplacement replacement(file);
        replacement.write("half of the new");
    }
    EXPECT_EQ(ScratchFolder::read(file), "old");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"list.csv"});

    // The rename fails: a folder stands where the file should go.
    const std::string taken = folder / "taken.csv";
    fs::create_directory(taken);
    try {
        replaceFile(taken, "new");
        ADD_FAILURE() << "replaced a folder";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + taken + "\". Is a directory");
        EXPECT_EQ(error.errorNumber(), EISDIR);
    }
    EXPECT_TRUE(fs::is_directory(taken));

    // No temporary file can be made: the folder does not exist.
    const std::string nowhere = folder / "no/such/list.csv";
    try {
        replaceFile(nowhere, "new");
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + nowhere + "\". No such file or directory");
    }

    // Links that lead round in a circle lead nowhere.
    fs::create_symlink("circle-b", folder / "circle-a");
    fs::create_symlink("circle-a", folder / "circle-b");
    EXPECT_THROW(replaceFile(folder / "circle-a", "new"), FileError);

    EXPECT_EQ(ScratchFolder::read(file), "old");
    EXPECT_EQ(folder.entries(),
              (std::vector<std::string>{"circle-a", "circle-b", "list.csv", "taken.csv"}));
}

} // namespace
} // namespace sievegate
