#include "engine/platform/filereplacement.h"

#include "engine/platform/fileio.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using sievegate::testsupport::ScratchFolder;

namespace sievegate {
namespace {

namespace fs = std::filesystem;

unsigned permissionsOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The temporary files in the folder, by name.
std::vector<std::string> temporaryFiles(const ScratchFolder& folder) {
    std::vector<std::string> names;
    for (const std::string& name : folder.entries())
        if (name.starts_with(".sievegate-"))
            names.push_back(name);
    return names;
}

// Sets a file's times as if it was last written minutes ago.
void age(const std::string& path, int minutes) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= minutes * 60;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A save into target that another process began and has not finished: it wrote
// part of the content and now waits. Ended by SIGKILL (kill()) or, still writing,
// when this object goes.
class SaveInAnotherProcess {
public:
    explicit SaveInAnotherProcess(const std::string& target) {
        int ready[2], hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            FileReplacement file(target);
            file.write("half of it");
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(hold[0], &byte, 1); // until the test lets go
            ::_exit(0);                       // no destructor: the file stays
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char byte = 0;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
    }
    ~SaveInAnotherProcess() {
        ::close(m_hold);
        ::waitpid(m_pid, nullptr, 0);
    }
    void kill() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

private:
    pid_t m_pid = -1;
    int m_hold = -1;
};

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

TEST(FileReplacementTest, ASaveRemovesOnlyTheTemporaryFilesOfInterruptedSaves) {
    ScratchFolder folder;
    const std::string list = folder.write("list.csv", "old");
    const auto newTemporaryFile = [&](auto&& start) {
        const std::vector<std::string> before = temporaryFiles(folder);
        start();
        for (const std::string& name : temporaryFiles(folder))
            if (std::find(before.begin(), before.end(), name) == before.end())
                return name;
        ADD_FAILURE() << "no temporary file made";
        return std::string();
    };

    // Killed long ago: gone at the next save.
    const std::string killedLongAgo = newTemporaryFile([&] { SaveInAnotherProcess(list).kill(); });
    age(folder / killedLongAgo, 10);
    // Killed a moment ago: left for a later save, as a file that new could still
    // be on its way to its lock.
    const std::string killedJustNow = newTemporaryFile([&] { SaveInAnotherProcess(list).kill(); });
    // Still being written by a live process, or by this one, however old.
    std::optional<SaveInAnotherProcess> otherWriter;
    const std::string otherLive = newTemporaryFile([&] { otherWriter.emplace(list); });
    age(folder / otherLive, 60);
    std::optional<FileReplacement> ownWriter;
    const std::string ownLive = newTemporaryFile([&] { ownWriter.emplace(list); });
    age(folder / ownLive, 60);
    // Names of that form that are no regular file, and other names.
    ASSERT_EQ(::mkfifo((folder / ".sievegate-1-1.tmp").c_str(), 0600), 0);
    fs::create_symlink("list.csv", folder / ".sievegate-1-2.tmp");
    folder.write(".sievegate-x-3.tmp", "");
    folder.write("other.tmp", "");
    for (const char* name :
         {".sievegate-1-1.tmp", ".sievegate-1-2.tmp", ".sievegate-x-3.tmp", "other.tmp"})
        age(folder / name, 60);

    replaceFile(list, "new");
    EXPECT_EQ(ScratchFolder::read(list), "new");
    std::vector<std::string> kept = {
        killedJustNow,        otherLive,           ownLive, ".sievegate-1-1.tmp",
        ".sievegate-1-2.tmp", ".sievegate-x-3.tmp"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(temporaryFiles(folder), kept);
    EXPECT_TRUE(fs::exists(folder / "other.tmp"));

    // The writers finish their saves undisturbed.
    ownWriter->write("own");
    ownWriter->commit();
    EXPECT_EQ(ScratchFolder::read(list), "own");
}

TEST(FileReplacementTest, ReplacesOnlyRegularFiles) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::vector<std::string> refused = {folder / "fifo"};
    std::vector<std::string> left = {"fifo"};
    // A device of its own (the null device's numbers), where one may be made:
    // a fault here replaces it rather than the system's /dev/null.
    if (::mknod((folder / "device").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        fs::create_symlink(folder / "device", folder / "device-link");
        refused.insert(refused.end(), {folder / "device", folder / "device-link"});
        left.insert(left.end(), {"device", "device-link"});
    }
    for (const std::string& path : refused) {
        try {
            replaceFile(path, "new");
            ADD_FAILURE() << "replaced " << path;
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot create file \"" + path + "\". Not a regular file");
            EXPECT_EQ(error.errorNumber(), notRegularFileError);
        }
    }
    EXPECT_TRUE(fs::is_fifo(folder / "fifo"));
    if (refused.size() > 1) {
        EXPECT_TRUE(fs::is_character_file(folder / "device"));
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(folder.entries(), left);
}

} // namespace
} // namespace sievegate
