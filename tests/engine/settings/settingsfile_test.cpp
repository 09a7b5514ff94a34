#include "engine/settings/settingsfile.h"

#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using sievegate::testsupport::ScratchFolder;

namespace {

using namespace sievegate;

struct ValuesCase {
    const char* what;
    std::string text;
    std::function<void(SettingsValues&)> expect; // changes from the defaults
};

TEST(SettingsFile, ReadsTheSixKeysWithTheirChecks) {
    const ValuesCase cases[] = {
        {"empty file", "", [](SettingsValues&) {}},
        {"other section only", "[Other]\nConnectionTimeout=1\n", [](SettingsValues&) {}},
        {"decimal time-outs", "[Settings]\nConnectionTimeout=1500\nResponseTimeout=0\n",
         [](SettingsValues& v) {
             v.ConnectionTimeout = 1500;
             v.ResponseTimeout = 0;
         }},
        {"hexadecimal", "[Settings]\nConnectionTimeout=0x1F4\nResponseTimeout=$10\n",
         [](SettingsValues& v) {
             v.ConnectionTimeout = 500;
             v.ResponseTimeout = 16;
         }},
        {"negative used as it stands", "[Settings]\nResponseTimeout=-5\n",
         [](SettingsValues& v) { v.ResponseTimeout = -5; }},
        {"not a number", "[Settings]\nConnectionTimeout=500ms\nResponseTimeout=0x\n",
         [](SettingsValues&) {}},
        {"test URL", "[Settings]\nTestURL=http://origin.test:8080/page\n",
         [](SettingsValues& v) { v.TestURL = "http://origin.test:8080/page"; }},
        {"blank test URL", "[Settings]\nTestURL=   \t \n", [](SettingsValues&) {}},
        {"empty test URL", "[Settings]\nTestURL=\n", [](SettingsValues&) {}},
        {"empty user agent", "[Settings]\nUserAgent=\n",
         [](SettingsValues& v) { v.UserAgent.clear(); }},
        {"protocol lower-cased", "[Settings]\nDefaultProtocol=SOCKS5\n",
         [](SettingsValues& v) { v.DefaultProtocol = "socks5"; }},
        {"unknown protocol kept", "[Settings]\nDefaultProtocol=Https\n",
         [](SettingsValues& v) { v.DefaultProtocol = "https"; }},
        {"OFF", "[Settings]\nMultiThread=OFF\n", [](SettingsValues& v) { v.MultiThread = false; }},
        {"off", "[Settings]\nMultiThread=off\n", [](SettingsValues&) {}},
        {"Off", "[Settings]\nMultiThread=Off\n", [](SettingsValues&) {}},
        {"empty multi-thread", "[Settings]\nMultiThread=\n", [](SettingsValues&) {}},
        {"parallel checks", "[Settings]\nParallelChecks=500\n",
         [](SettingsValues& v) { v.ParallelChecks = 500; }},
        {"parallel checks 0 is automatic", "[Settings]\nParallelChecks=0\n",
         [](SettingsValues&) {}},
        {"parallel checks negative is automatic", "[Settings]\nParallelChecks=-7\n",
         [](SettingsValues&) {}},
        {"parallel checks above the top", "[Settings]\nParallelChecks=2000000000\n",
         [](SettingsValues& v) { v.ParallelChecks = MaxParallelChecks; }},
        {"parallel checks in hexadecimal", "[Settings]\nParallelChecks=0x1000\n",
         [](SettingsValues& v) { v.ParallelChecks = 4096; }},
        {"parallel checks not a number", "[Settings]\nParallelChecks=many\n",
         [](SettingsValues&) {}},
        {"names without case", "[settings]\nmultithread = OFF\nTESTURL=http://x/\n",
         [](SettingsValues& v) {
             v.MultiThread = false;
             v.TestURL = "http://x/";
         }},
    };
    for (const auto& c : cases) {
        SettingsStore store;
        store.SetText(c.text);
        const SettingsValues got = ReadSettingsValues(store);
        SettingsValues want;
        c.expect(want);
        EXPECT_EQ(got.ConnectionTimeout, want.ConnectionTimeout) << c.what;
        EXPECT_EQ(got.ResponseTimeout, want.ResponseTimeout) << c.what;
        EXPECT_EQ(got.TestURL, want.TestURL) << c.what;
        EXPECT_EQ(got.UserAgent, want.UserAgent) << c.what;
        EXPECT_EQ(got.DefaultProtocol, want.DefaultProtocol) << c.what;
        EXPECT_EQ(got.MultiThread, want.MultiThread) << c.what;
        EXPECT_EQ(got.ParallelChecks, want.ParallelChecks) << c.what;
    }
}

class SettingsFileLoading : public ::testing::Test {
protected:
    void TearDown() override { ReplaceSettings({}); }
    ScratchFolder folder;
};

TEST_F(SettingsFileLoading, SetsTheValuesAndKeepsTheStoreOpen) {
    folder.write("settings.ini", "[Settings]\r\nConnectionTimeout=1234\r\nMultiThread=OFF\r\n");
    LoadSettingsFileFrom(folder.path());
    EXPECT_EQ(DataFolder(), folder.path() + "/");
    EXPECT_EQ(CurrentSettings()->ConnectionTimeout, 1234);
    EXPECT_FALSE(CurrentSettings()->MultiThread);
    EXPECT_EQ(SettingsFile().FileName(), folder / "settings.ini");
}

TEST_F(SettingsFileLoading, WritesNothingWhenTheFileIsMissing) {
    ReplaceSettings(SettingsValues{.ConnectionTimeout = 1});
    LoadSettingsFileFrom(folder.path() + "/");
    EXPECT_EQ(CurrentSettings()->ConnectionTimeout, DefaultTimeoutMs);
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.ini"));
}

TEST_F(SettingsFileLoading, DeletesADamagedFileAndUsesTheDefaults) {
    folder.write("settings.ini", "[Settings]\nConnectionTimeout=1\nUserAgent=\xFF\xFE\n");
    LoadSettingsFileFrom(folder.path());
    EXPECT_EQ(CurrentSettings()->ConnectionTimeout, DefaultTimeoutMs);
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.ini"));
}

TEST_F(SettingsFileLoading, UsesTheDefaultsWhenTheFileCanNeitherBeReadNorDeleted) {
    std::filesystem::create_directories(folder / "settings.ini/inside");
    LoadSettingsFileFrom(folder.path());
    EXPECT_EQ(CurrentSettings()->TestURL, DefaultTestURL);
    EXPECT_TRUE(std::filesystem::exists(folder / "settings.ini/inside"));
    EXPECT_THROW(SaveSettingsFile(), std::system_error);
}

TEST_F(SettingsFileLoading, SavesTheDialogsValuesBesideOtherSections) {
    folder.write("settings.ini", "[Window]\r\nLeft=10\r\n[Settings]\r\nTestURL=http://old/\r\n");
    LoadSettingsFileFrom(folder.path());
    SettingsValues values;
    values.ConnectionTimeout = 0;
    values.TestURL = "";
    values.DefaultProtocol = "socks4a";
    values.MultiThread = false;
    values.ParallelChecks = 300;
    WriteSettingsValues(SettingsFile(), values);
    SaveSettingsFile();

    EXPECT_EQ(ScratchFolder::read(folder / "settings.ini"),
              "\xEF\xBB\xBF[Window]\r\nLeft=10\r\n\r\n"
              "[Settings]\r\nTestURL=\r\nConnectionTimeout=0\r\nResponseTimeout=3000\r\n"
              "UserAgent=" +
                  std::string(DefaultUserAgent) +
                  "\r\nDefaultProtocol=socks4a\r\nMultiThread=OFF\r\nParallelChecks=300\r\n\r\n");

    // The next start reads them back; the empty test URL becomes the default.
    LoadSettingsFileFrom(folder.path());
    EXPECT_EQ(CurrentSettings()->ConnectionTimeout, 0);
    EXPECT_EQ(CurrentSettings()->TestURL, DefaultTestURL);
    EXPECT_EQ(CurrentSettings()->DefaultProtocol, "socks4a");
    EXPECT_FALSE(CurrentSettings()->MultiThread);
    EXPECT_EQ(CurrentSettings()->ParallelChecks, 300);
}

TEST_F(SettingsFileLoading, ReadsFromTheUsersFolderWhenTheProgramFolderIsTaken) {
    const std::string program = folder.write("bin/sievegate", "");
    folder.write("bin/chk.tmp", "");
    folder.write("bin/settings.ini", "[Settings]\nUserAgent=program folder\n");
    folder.write("config/KESTRAN/Sievegate/settings.ini", "[Settings]\nUserAgent=user folder\n");
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    const std::string used = LoadSettingsFile(program, "KESTRAN", "Sievegate");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(used, folder / "config/KESTRAN/Sievegate/");
    EXPECT_EQ(DataFolder(), used);
    EXPECT_EQ(CurrentSettings()->UserAgent, "user folder");
}

} // namespace
