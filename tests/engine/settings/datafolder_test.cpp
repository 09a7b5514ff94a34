/*
 * Tests how a folder is found to be writable and how the data folder is chosen from that, using
 * real folders, mounts and environment variables. Each test works in a scratch folder, and the
 * tests of the choice point XDG_CONFIG_HOME and HOME into it for one scope. A chk.tmp that already
 * exists is what makes a program folder count as taken, which works for root as well.
 */
#include "engine/settings/datafolder.h"

#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using sievegate::testsupport::ScratchFolder;

namespace {

using namespace sievegate;
namespace fs = std::filesystem;

// Sets an environment variable for one scope (nullopt: unset), restoring it after.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, std::optional<std::string> value) : m_name(name) {
        // The old value is copied before the variable is set, because setenv may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        set(value);
    }
    // If the variable did not exist before, m_old is still nullopt and the variable is unset
    // again.
    ~EnvironmentValue() { set(m_old); }

private:
    // An empty string sets the variable to nothing, which is not the same as unsetting it; the
    // choice is tested with both.
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(m_name, value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // The name is not copied and must outlive the object, as the string literals used here do.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(DataFolder, WritableFolderIsTestedWithAFreshChkTmp) {
    ScratchFolder folder;
    EXPECT_TRUE(isFolderWritable(folder.path()));
    EXPECT_FALSE(fs::exists(folder / "chk.tmp")); // removed again

    EXPECT_FALSE(isFolderWritable(folder / "missing"));

    // Someone else's chk.tmp makes the folder count as not writable and stays.
    folder.write("chk.tmp", "theirs");
    EXPECT_FALSE(isFolderWritable(folder.path()));
    EXPECT_EQ(ScratchFolder::read(folder / "chk.tmp"), "theirs");
}

// Tests run as root, for whom permission bits do not stop writes: the read-only
// folder is a read-only mount, made in a child process with a mount namespace of
// its own so that nothing outside the test sees it.
TEST(DataFolder, ReadOnlyMountIsNotWritable) {
    ScratchFolder folder;
    const std::string target = folder / "readonly";
    fs::create_directory(target);
    // The child reports through its exit code: 0 for not writable, 1 for writable, 2 when the
    // mount could not be made.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The mounts are made private before the tmpfs is added; with shared propagation the new
        // mount would also appear outside the child. The child leaves by _exit so that it does not
        // run the exit handlers it inherited from the test program.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", target.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0)
            ::_exit(2);
        ::_exit(isFolderWritable(target) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no right to make a mount namespace";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a read-only folder counted as writable";
}

// One environment and the folder it must lead to. An empty "expected" marks the case whose folder
// is named but not made.
struct ChoiceCase {
    const char* what;
    bool programFolderTaken;
    std::optional<std::string> xdgConfigHome; // relative to the scratch folder; "" = empty
    std::string expected;                     // relative to the scratch folder
};

TEST(DataFolder, ChoosesTheProgramFolderElseTheUsersConfigFolder) {
    const ChoiceCase cases[] = {
        {"program folder writable", false, "config", "program/"},
        {"XDG_CONFIG_HOME", true, "config", "config/KESTRAN/Sievegate/"},
        {"XDG_CONFIG_HOME and its parent missing", true, "new/config", ""},
        {"XDG_CONFIG_HOME unset", true, std::nullopt, "home/.config/KESTRAN/Sievegate/"},
        {"XDG_CONFIG_HOME empty", true, "", "home/.config/KESTRAN/Sievegate/"},
        {"XDG_CONFIG_HOME relative", true, "relative", "home/.config/KESTRAN/Sievegate/"},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        fs::create_directories(folder / "program");
        fs::create_directories(folder / "config");
        fs::create_directories(folder / "home");
        if (c.programFolderTaken)
            folder.write("program/chk.tmp", "");
        std::optional<std::string> xdg;
        // Empty and relative values are passed on literally, since they are what is tested; the
        // others become absolute paths in the scratch folder.
        if (c.xdgConfigHome)
            xdg = c.xdgConfigHome->empty() || *c.xdgConfigHome == "relative"
                      ? *c.xdgConfigHome
                      : folder / *c.xdgConfigHome;
        // Both objects end with the loop's round, so no case sees the variables of the one before.
        const EnvironmentValue xdgValue("XDG_CONFIG_HOME", xdg);
        const EnvironmentValue homeValue("HOME", folder / "home");

        const std::string chosen = chooseDataFolder(folder / "program", "KESTRAN", "Sievegate");
        if (c.expected.empty()) {
            // One missing level above the configuration folder is not made.
            EXPECT_EQ(chosen, folder / "new/config/KESTRAN/Sievegate/") << c.what;
            EXPECT_FALSE(fs::exists(chosen)) << c.what;
        } else {
            EXPECT_EQ(chosen, folder / c.expected) << c.what;
            // In the cases that fall back to HOME, .config is missing at first but its parent
            // exists, so the whole path is made.
            EXPECT_TRUE(fs::is_directory(chosen)) << c.what;
        }
    }
}

TEST(DataFolder, MakesAMissingConfigFolderPrivate) {
    ScratchFolder folder;
    fs::create_directories(folder / "home");
    const EnvironmentValue xdgValue("XDG_CONFIG_HOME", std::nullopt);
    const EnvironmentValue homeValue("HOME", folder / "home");
    // A program folder that does not exist is not writable either, so the choice goes on to HOME.
    EXPECT_EQ(chooseDataFolder(folder / "missing", "KESTRAN", "Sievegate"),
              folder / "home/.config/KESTRAN/Sievegate/");
    // The mask leaves just the permission bits, which must be 0700.
    EXPECT_EQ(fs::status(folder / "home/.config").permissions() & fs::perms::all,
              fs::perms::owner_all);
}

} // namespace
