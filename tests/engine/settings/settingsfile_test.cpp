/*
 * Tests the way of the settings from INI text to the values in use and back into the file. The
 * table test gives text directly to a store and compares the values read with the defaults plus a
 * few changes. The other tests load a settings.ini from a scratch folder, which sets state shared
 * by the whole process: the current values, the data folder, the open store and the reason why a
 * file was not read. For that reason each of them loads first and looks or saves afterwards, and
 * the fixture puts the default values back at the end.
 */
#include "engine/settings/settingsfile.h"

#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

using sievegate::testsupport::ScratchFolder;

namespace {

using namespace sievegate;

// One settings text and what it must change. The expectation is a function applied to default
// values, so a case names only what differs, and an empty function means that the defaults stay.
struct ValuesCase {
    const char* what;
    std::string text;
    std::function<void(SettingsValues&)> expect; // changes from the defaults
};

TEST(SettingsFile, ReadsTheSixKeysWithTheirChecks) {
    // A bad number such as 500ms or 0x gives the default, not the digits in front. A blank or
    // empty TestURL also gives the default, while an empty UserAgent is kept as empty. MultiThread
    // reacts to the exact word OFF; "off" and "Off" change nothing. ParallelChecks gives the
    // default for 0 and below and is cut to maxParallelChecks above that, so 2000000000 does not
    // go through.
    const ValuesCase cases[] = {
        {"empty file", "", [](SettingsValues&) {}},
        {"other section only", "[Other]\nConnectionTimeout=1\n", [](SettingsValues&) {}},
        {"decimal time-outs", "[Settings]\nConnectionTimeout=1500\nResponseTimeout=0\n",
         [](SettingsValues& v) {
             v.connectionTimeout = 1500;
             // Zero is a value of its own here and is not replaced by the default.
             v.responseTimeout = 0;
         }},
        {"hexadecimal", "[Settings]\nConnectionTimeout=0x1F4\nResponseTimeout=$10\n",
         [](SettingsValues& v) {
             // Both 0x and $ introduce hexadecimal digits: 1 * 256 + 15 * 16 + 4 = 500, and $10 is
             // 16.
             v.connectionTimeout = 500;
             v.responseTimeout = 16;
         }},
        {"negative used as it stands", "[Settings]\nResponseTimeout=-5\n",
         [](SettingsValues& v) { v.responseTimeout = -5; }},
        {"not a number", "[Settings]\nConnectionTimeout=500ms\nResponseTimeout=0x\n",
         [](SettingsValues&) {}},
        {"test URL", "[Settings]\nTestURL=http://origin.test:8080/page\n",
         [](SettingsValues& v) { v.testUrl = "http://origin.test:8080/page"; }},
        {"blank test URL", "[Settings]\nTestURL=   \t \n", [](SettingsValues&) {}},
        {"empty test URL", "[Settings]\nTestURL=\n", [](SettingsValues&) {}},
        {"empty user agent", "[Settings]\nUserAgent=\n",
         [](SettingsValues& v) { v.userAgent.clear(); }},
        {"protocol lower-cased", "[Settings]\nDefaultProtocol=SOCKS5\n",
         [](SettingsValues& v) { v.defaultProtocol = "socks5"; }},
        {"unknown protocol kept", "[Settings]\nDefaultProtocol=Https\n",
         [](SettingsValues& v) { v.defaultProtocol = "https"; }},
        {"OFF", "[Settings]\nMultiThread=OFF\n", [](SettingsValues& v) { v.multiThread = false; }},
        {"off", "[Settings]\nMultiThread=off\n", [](SettingsValues&) {}},
        {"Off", "[Settings]\nMultiThread=Off\n", [](SettingsValues&) {}},
        {"empty multi-thread", "[Settings]\nMultiThread=\n", [](SettingsValues&) {}},
        {"parallel checks", "[Settings]\nParallelChecks=500\n",
         [](SettingsValues& v) { v.parallelChecks = 500; }},
        {"parallel checks 0 is automatic", "[Settings]\nParallelChecks=0\n",
         [](SettingsValues&) {}},
        {"parallel checks negative is automatic", "[Settings]\nParallelChecks=-7\n",
         [](SettingsValues&) {}},
        {"parallel checks above the top", "[Settings]\nParallelChecks=2000000000\n",
         [](SettingsValues& v) { v.parallelChecks = maxParallelChecks; }},
        {"parallel checks in hexadecimal", "[Settings]\nParallelChecks=0x1000\n",
         [](SettingsValues& v) { v.parallelChecks = 4096; }},
        {"parallel checks not a number", "[Settings]\nParallelChecks=many\n",
         [](SettingsValues&) {}},
        {"names without case", "[settings]\nmultithread = OFF\nTESTURL=http://x/\n",
         [](SettingsValues& v) {
             // Section and key are found in other case and with blanks around the "=", but the
             // value itself must still be OFF in capitals.
             v.multiThread = false;
             v.testUrl = "http://x/";
         }},
    };
    for (const auto& c : cases) {
        SettingsStore store;
        store.setText(c.text);
        const SettingsValues got = readSettingsValues(store);
        SettingsValues want;
        c.expect(want);
        // The fields are compared one by one, so that a failure shows which setting is wrong and
        // the text after it shows in which case.
        EXPECT_EQ(got.connectionTimeout, want.connectionTimeout) << c.what;
        EXPECT_EQ(got.responseTimeout, want.responseTimeout) << c.what;
        EXPECT_EQ(got.testUrl, want.testUrl) << c.what;
        EXPECT_EQ(got.userAgent, want.userAgent) << c.what;
        EXPECT_EQ(got.defaultProtocol, want.defaultProtocol) << c.what;
        EXPECT_EQ(got.multiThread, want.multiThread) << c.what;
        EXPECT_EQ(got.parallelChecks, want.parallelChecks) << c.what;
    }
}

class SettingsFileLoading : public ::testing::Test {
protected:
    // The current values outlive the test object, so a test that changed them would otherwise pass
    // them on to the next.
    void TearDown() override { replaceSettings({}); }
    ScratchFolder m_folder;
};

TEST_F(SettingsFileLoading, SetsTheValuesAndKeepsTheStoreOpen) {
    // The folder is passed without a slash at its end here and with one in the next test;
    // dataFolder() ends in a slash even so.
    m_folder.write("settings.ini", "[Settings]\r\nConnectionTimeout=1234\r\nMultiThread=OFF\r\n");
    loadSettingsFileFrom(m_folder.path());
    EXPECT_EQ(dataFolder(), m_folder.path() + "/");
    EXPECT_EQ(currentSettings()->connectionTimeout, 1234);
    EXPECT_FALSE(currentSettings()->multiThread);
    // The store remembers its file, which is where a later save goes.
    EXPECT_EQ(settingsFile().fileName(), m_folder / "settings.ini");
}

TEST_F(SettingsFileLoading, WritesNothingWhenTheFileIsMissing) {
    // A value that is not the default is set first. Without it the check below would also pass if
    // loading a missing file left the old settings alone.
    replaceSettings(SettingsValues{.connectionTimeout = 1});
    loadSettingsFileFrom(m_folder.path() + "/");
    EXPECT_EQ(currentSettings()->connectionTimeout, defaultTimeoutMs);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "settings.ini"));
}

// A file that is not read leaves the defaults, is never lost, and the reason is
// told; nothing waits on a FIFO without a writer.
TEST_F(SettingsFileLoading, KeepsAFileItCannotReadAndSaysWhy) {
    namespace fs = std::filesystem;
    const std::string file = m_folder / "settings.ini";
    const std::string damaged = file + ".damaged";
    // The pieces are given with their lengths because every second byte is zero, and a plain C
    // string would end at the first one. After the little-endian mark come a section [S], then
    // [Settings] and a UserAgent of the one letter U+00C4, which is C3 84 in UTF-8.
    const std::string utf16 = std::string("\xFF\xFE") + std::string("[\0S\0]\0\n\0", 8) +
                              std::string("[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0\n\0", 22) +
                              std::string("U\0s\0e\0r\0A\0g\0e\0n\0t\0=\0\xC4\0", 22);
    // Each case puts its file in place through a function, since that must happen after the loop
    // has cleared the folder. The oversized file is 1 MiB of semicolons plus the section line, so
    // it passes the limit by the 11 bytes of that line.
    const struct {
        const char* what;
        std::function<void()> place; // puts something at settings.ini
        std::string problem;         // "" when the file was read or missing
        std::string userAgent;       // "" for the default
        std::string damagedContent;  // "" when settings.ini.damaged is not made
    } cases[] = {
        {"missing", [] {}, "", "", ""},
        {"UTF-16 with its mark", [&] { m_folder.write("settings.ini", utf16); }, "", "\xC3\x84",
         ""},
        {"not UTF-8, over an older damaged file",
         [&] {
             // FF FE is no byte-order mark in the middle of a file, so this is read as UTF-8 and
             // fails. The older damaged file must be replaced by the newer one.
             m_folder.write("settings.ini", "[Settings]\nUserAgent=\xFF\xFE\n");
             m_folder.write("settings.ini.damaged", "older");
         },
         "The settings file \"" + file +
             "\" is neither UTF-8 nor UTF-16 text and was renamed to \"" + damaged +
             "\"; the default settings apply.",
         "", "[Settings]\nUserAgent=\xFF\xFE\n"},
        {"larger than 1 MiB",
         [&] { m_folder.write("settings.ini", "[Settings]\n" + std::string(1 << 20, ';')); },
         "The settings file \"" + file + "\" is larger than 1 MiB and was renamed to \"" + damaged +
             "\"; the default settings apply.",
         "", "[Settings]\n" + std::string(1 << 20, ';')},
        {"FIFO without a writer", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "The settings file \"" + file +
             "\" is not a regular file and was left as it is; the default settings apply.",
         "", ""},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); },
         "The settings file \"" + file +
             "\" is not a regular file and was left as it is; the default settings apply.",
         "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link itself and not what it leads to, so the case with /dev/zero
        // does not touch the device.
        fs::remove_all(file);
        fs::remove_all(damaged);
        c.place();
        // symlink_status asks about the entry itself without following a link.
        const bool existed = fs::exists(fs::symlink_status(file));
        // As above, a value other than the default shows that loading really resets the settings,
        // also when the file is refused.
        replaceSettings(SettingsValues{.connectionTimeout = 1});

        loadSettingsFileFrom(m_folder.path());
        EXPECT_EQ(settingsLoadProblem(), c.problem);
        EXPECT_EQ(currentSettings()->connectionTimeout, defaultTimeoutMs);
        EXPECT_EQ(currentSettings()->userAgent,
                  c.userAgent.empty() ? std::string(defaultUserAgent) : c.userAgent);
        // No damaged content means that the entry stays as it was: still there if it was there,
        // still missing if not, and nothing renamed.
        if (c.damagedContent.empty()) {
            EXPECT_EQ(fs::exists(fs::symlink_status(file)), existed);
            EXPECT_FALSE(fs::exists(damaged));
            // A save does not put a plain file in the place of what is no file
            // (nor in that of the device a link leads to).
            if (!c.problem.empty()) {
                EXPECT_THROW(saveSettingsFile(), std::system_error);
                EXPECT_FALSE(fs::is_regular_file(file));
            }
        } else {
            // The rename frees the name settings.ini and keeps the bytes as they were, so the user
            // can still recover them.
            EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(ScratchFolder::read(damaged), c.damagedContent);
        }
    }
}

TEST_F(SettingsFileLoading, UsesTheDefaultsWhenTheFileCanNeitherBeReadNorDeleted) {
    // A folder with something in it stands at the file's name: it cannot be read as text, and a
    // plain delete fails as it is not empty.
    std::filesystem::create_directories(m_folder / "settings.ini/inside");
    loadSettingsFileFrom(m_folder.path());
    EXPECT_EQ(currentSettings()->testUrl, defaultTestUrl);
    EXPECT_TRUE(std::filesystem::exists(m_folder / "settings.ini/inside"));
    // Saving must report the failure too, since a file cannot be renamed over a folder.
    EXPECT_THROW(saveSettingsFile(), std::system_error);
}

TEST_F(SettingsFileLoading, SavesTheDialogsValuesBesideOtherSections) {
    m_folder.write("settings.ini", "[Window]\r\nLeft=10\r\n[Settings]\r\nTestURL=http://old/\r\n");
    loadSettingsFileFrom(m_folder.path());
    SettingsValues values;
    // Zero and the empty URL are chosen because they read back differently: the zero stays, the
    // empty URL turns into the default. The response time-out and the user agent are not set and
    // are written with their defaults.
    values.connectionTimeout = 0;
    values.testUrl = "";
    values.defaultProtocol = "socks4a";
    values.multiThread = false;
    values.parallelChecks = 300;
    // This changes the open store; the file gets the values with the save after it.
    writeSettingsValues(settingsFile(), values);
    saveSettingsFile();

    // TestURL was already in the file and keeps its place at the top of the section; the other
    // keys follow in the order they are written. The [Window] section, which the settings do not
    // know, must survive.
    EXPECT_EQ(ScratchFolder::read(m_folder / "settings.ini"),
              "\xEF\xBB\xBF[Window]\r\nLeft=10\r\n\r\n"
              "[Settings]\r\nTestURL=\r\nConnectionTimeout=0\r\nResponseTimeout=3000\r\n"
              "UserAgent=" +
                  std::string(defaultUserAgent) +
                  "\r\nDefaultProtocol=socks4a\r\nMultiThread=OFF\r\nParallelChecks=300\r\n\r\n");

    // The next start reads them back; the empty test URL becomes the default.
    loadSettingsFileFrom(m_folder.path());
    EXPECT_EQ(currentSettings()->connectionTimeout, 0);
    EXPECT_EQ(currentSettings()->testUrl, defaultTestUrl);
    EXPECT_EQ(currentSettings()->defaultProtocol, "socks4a");
    EXPECT_FALSE(currentSettings()->multiThread);
    EXPECT_EQ(currentSettings()->parallelChecks, 300);
}

TEST_F(SettingsFileLoading, ReadsFromTheUsersFolderWhenTheProgramFolderIsTaken) {
    // This is the path of the program file, from which its folder is taken. The chk.tmp beside it
    // makes that folder count as not writable.
    const std::string program = m_folder.write("bin/sievegate", "");
    m_folder.write("bin/chk.tmp", "");
    // The two files differ in their user agent, so the value read tells which of them was used.
    m_folder.write("bin/settings.ini", "[Settings]\nUserAgent=program folder\n");
    m_folder.write("config/KESTRAN/Sievegate/settings.ini", "[Settings]\nUserAgent=user folder\n");
    ::setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
    const std::string used = loadSettingsFile(program, "KESTRAN", "Sievegate");
    ::unsetenv("XDG_CONFIG_HOME");
    // The returned folder ends in a slash and is the same one dataFolder() gives from then on.
    EXPECT_EQ(used, m_folder / "config/KESTRAN/Sievegate/");
    EXPECT_EQ(dataFolder(), used);
    EXPECT_EQ(currentSettings()->userAgent, "user folder");
}

// Installed, the program's folder is the system's bin folder: even where it is
// writable (as for root) the settings are the user's.
TEST_F(SettingsFileLoading, InstalledProgramReadsFromTheUsersFolder) {
    const std::string program = m_folder.write("bin/sievegate", "");
    // A Languages folder at this place relative to bin marks the program as installed. There is no
    // chk.tmp this time, so bin is writable and only this folder sends the choice to the user's
    // configuration.
    std::filesystem::create_directories(
        m_folder / (std::string("bin/") + SIEVEGATE_INSTALLED_FILES_FROM_BIN + "/Languages"));
    m_folder.write("bin/settings.ini", "[Settings]\nUserAgent=program folder\n");
    m_folder.write("config/KESTRAN/Sievegate/settings.ini", "[Settings]\nUserAgent=user folder\n");
    ::setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
    const std::string used = loadSettingsFile(program, "KESTRAN", "Sievegate");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(used, m_folder / "config/KESTRAN/Sievegate/");
    EXPECT_EQ(currentSettings()->userAgent, "user folder");
}

} // namespace
