/*
 * Checks how proxy lists are read from and written to disk, using real files in a temporary
 * folder. Loading is judged by the rows it appends and the count it returns, saving by the exact
 * bytes, permissions and folder contents it leaves. Between the two, csvField is tested alone for
 * quoting and for text a spreadsheet would run as a formula. The failure tests provoke real system
 * errors and compare the messages, then check that the old file or list is unchanged.
 */
#include "engine/list/listfiles.h"
#include "engine/list/proxylist.h"
#include "tests/support/scopedlocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sievegate {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class ListFilesTest : public ::testing::Test {
protected:
    // mkdtemp writes the chosen name over the XXXXXX, so it needs a string it may change, and
    // m_folder is set from that string only afterwards.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sievegate-lists-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        // A test may have taken away the write permission, without which the entries of the folder
        // could not be deleted.
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_folder);
    }

    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = (m_folder / name).string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete when its path is returned. Binary mode keeps CR LF and NUL bytes as
        // given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // The empty braces are the end-of-stream iterator. A file that cannot be opened gives an
        // empty string, not an error.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        // The order of a directory iterator is unspecified; sorting lets tests compare against a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_folder;
};

TEST_F(ListFilesTest, UnreadableFilesNameTheFile) {
    std::string missing = (m_folder / "missing.txt").string();
    ProxyList list;
    try {
        loadListFile(list, missing);
        FAIL() << "no error";
    } catch (const ListFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open file \"" + missing + "\". No such file or directory");
    }
    try {
        // On Linux a plain open of a folder for reading succeeds, yet the loader must report it in
        // the same words as a file it cannot open.
        loadListFile(list, m_folder.string());
        FAIL() << "no error";
    } catch (const ListFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open file \"" + m_folder.string() + "\". Is a directory");
    }
}

TEST_F(ListFilesTest, LoadingAppendsTheRowsOfEveryLine) {
    // Matters for the Latin-1 file further down, whose byte \xF4 must be read as ô.
    ScopedLocale western("en_GB.UTF-8");
    ProxyList list;
    list.appendEntry(ProxyEntry::fromCaption("socks5://192.0.2.1:1080"));
    // Line one names no protocol and gives four rows. The empty line also gives four, with an
    // empty host and a default port per protocol. Line three names its protocol and gives one,
    // which makes nine.
    std::string path = write("list.txt", "192.0.2.7:3128\r\n"
                                         "\r\n"
                                         "socks5://192.0.2.7:1080,Success,\r\n");
    // The result counts the rows added, not the ten now in the list.
    EXPECT_EQ(loadListFile(list, path), 9u);
    std::vector<std::string> expected = {"socks5://192.0.2.1:1080", "http://192.0.2.7:3128",
                                         "socks4://192.0.2.7:3128", "socks4a://192.0.2.7:3128",
                                         "socks5://192.0.2.7:3128", "http://:8080",
                                         "socks4://:1080", "socks4a://:1080", "socks5://:1080",
                                         // A saved line is one input line like any other.
                                         "socks5://192.0.2.7:1080,Success,"};
    std::vector<std::string> captions;
    for (const ProxyRow& row : list.rows())
        captions.push_back(row.entry.caption());
    EXPECT_EQ(captions, expected);

    // A second load appends the same rows again.
    EXPECT_EQ(loadListFile(list, path), 9u);
    // One row from before plus two loads of nine; loading does not drop duplicates.
    EXPECT_EQ(list.size(), 19u);

    // Not UTF-8: read in the ANSI code page. UTF-16 loads like UTF-8.
    ProxyList other;
    EXPECT_EQ(loadListFile(other, write("latin1.txt", "socks5://h\xF4te:1")), 1u);
    EXPECT_EQ(other.at(0).entry.caption(), "socks5://h\xC3\xB4te:1");
    // Eight bytes: the mark FF FE, then h, colon and 1 with a zero byte after each. The length is
    // passed because of the zeros, and the literal is split because \0 followed by 1 would be read
    // as a single octal escape.
    EXPECT_EQ(loadListFile(other, write("utf16.txt", std::string("\xFF\xFEh\0:\0"
                                                                 "1\0",
                                                                 8))),
              4u);
    // Row 0 is the Latin-1 entry, so this is the first of the four rows that h:1 gives without a
    // protocol.
    EXPECT_EQ(other.at(1).entry.caption(), "http://h:1");

    // A file without bytes has no line at all, unlike the blank line above, which gave four rows.
    EXPECT_EQ(loadListFile(other, write("empty.txt", "")), 0u);
    EXPECT_EQ(other.size(), 5u);
}

TEST_F(ListFilesTest, LoadingAMissingFileAddsNothing) {
    ProxyList list;
    list.appendEntry(ProxyEntry::fromCaption("http://192.0.2.7:3128"));
    std::string missing = (m_folder / "gone.txt").string();
    try {
        loadListFile(list, missing);
        FAIL() << "no error";
    } catch (const ListFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open file \"" + missing + "\". No such file or directory");
    }
    // The row from before the failed load is still the only one.
    EXPECT_EQ(list.size(), 1u);
}

TEST(CsvFieldTest, QuotesOnlyWhereNeeded) {
    // Each input is a field and the separator in use. Quotes are needed for that separator, a
    // quote, CR or LF; a comma stays bare when the separator is a semicolon. Inner quotes are
    // doubled, so a single quote becomes four: two around it and two for itself.
    const std::vector<std::pair<std::pair<std::string, char>, std::string>> cases = {
        {{"", ','}, ""},
        {{"Not Checked", ','}, "Not Checked"},
        {{"a,b", ','}, "\"a,b\""},
        {{"a,b", ';'}, "a,b"},
        {{"a;b", ';'}, "\"a;b\""},
        {{"say \"hi\"", ','}, "\"say \"\"hi\"\"\""},
        {{"\"", ','}, "\"\"\"\""},
        {{"line\nbreak", ','}, "\"line\nbreak\""},
        {{"line\rbreak", ','}, "\"line\rbreak\""},
        {{" blank ", ','}, " blank "},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(csvField(input.first, input.second), expected) << input.first;
}

TEST(CsvFieldTest, FormulaLeadsAreMadePlainText) {
    // Spreadsheets may run a cell that starts with one of these characters, so an apostrophe goes
    // in front. It comes before the quoting and so lands inside the quotes, as in the HYPERLINK
    // row. Only the first character decides: "a=b" and " =1" stay as they are.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"=HYPERLINK(\"http://198.51.100.1/\",\"click me\")",
         "\"'=HYPERLINK(\"\"http://198.51.100.1/\"\",\"\"click me\"\")\""},
        {"+1+2", "'+1+2"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"=", "'="},
        {"a=b", "a=b"},
        {" =1", " =1"},
        {"HTTP/1.1 502 =1", "HTTP/1.1 502 =1"},
        {"'=1", "'=1"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(csvField(input, ','), expected) << input;
}

TEST_F(ListFilesTest, SavesRowsAsCsvWithCrLfAndNoMark) {
    ProxyList list;
    list.appendEntry(ProxyEntry::fromCaption("socks4://192.0.2.7:1080"));
    list.appendEntry(ProxyEntry::fromCaption("socks5://192.0.2.7:1080"));
    // Results are set by row position, counted from 0. Row 0 gets none and is saved as Not
    // Checked.
    list.setResult(1, RowStatus::Success, "");
    list.appendEntry(ProxyEntry::fromCaption("http://192.0.2.7:3128"));
    list.setResult(2, RowStatus::Failed, "Empty response.");
    list.appendEntry(ProxyEntry::fromCaption("http://a,b:1"));
    list.setResult(3, RowStatus::Failed, "HTTP/1.1 502 \"Bad\", Gateway");
    list.appendEntry(ProxyEntry::fromCaption("http://192.0.2.8:3128"));
    list.setResult(4, RowStatus::Failed, "=HYPERLINK(\"http://x/\")");
    // A row without a detail still ends in a comma, so every line has three fields. There is no
    // heading line.
    const std::string expected =
        "socks4://192.0.2.7:1080,Not Checked,\r\n"
        "socks5://192.0.2.7:1080,Success,\r\n"
        "http://192.0.2.7:3128,Failed,Empty response.\r\n"
        "\"http://a,b:1\",Failed,\"HTTP/1.1 502 \"\"Bad\"\", Gateway\"\r\n"
        "http://192.0.2.8:3128,Failed,\"'=HYPERLINK(\"\"http://x/\"\")\"\r\n";
    EXPECT_EQ(savedListText(list), expected);

    std::string path = (m_folder / "saved.csv").string();
    saveListFile(list, path);
    EXPECT_EQ(contents(path), expected);

    // Saving an empty list over it leaves an empty file, with the old permissions.
    ::chmod(path.c_str(), 0640);
    // A save that simply replaced the file with a new one would lose the mode set above.
    saveListFile(ProxyList(), path);
    EXPECT_EQ(fs::file_size(path), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask leaves out the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"saved.csv"});
}

TEST_F(ListFilesTest, FailedSavesKeepTheOldFile) {
    ProxyList list;
    // Far more text than the 4096 bytes allowed further down, so that the save is sure to hit the
    // limit.
    for (int i = 0; i < 20000; ++i)
        list.appendLine("192.0.2." + std::to_string(i % 250) + ":" + std::to_string(i));

    // The target is a folder.
    fs::create_directory(m_folder / "folder.csv");
    // Makes the folder non-empty and gives the test something to find undamaged.
    write("folder.csv/keep.txt", "kept");
    std::string folderTarget = (m_folder / "folder.csv").string();
    try {
        saveListFile(list, folderTarget);
        FAIL() << "no error";
    } catch (const ListFileError& error) {
        // Only the quoted path is compared, not the wording around it.
        EXPECT_NE(std::string(error.what()).find("\"" + folderTarget + "\""), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(contents((m_folder / "folder.csv/keep.txt").string()), "kept");

    // The target's folder does not exist.
    std::string nowhere = (m_folder / "no/such/folder/list.csv").string();
    EXPECT_THROW(saveListFile(list, nowhere), ListFileError);

    // Writing fails half-way (the file size limit stands in for a full disk).
    std::string target = write("old.csv", "old contents\r\n");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. When it is ignored,
    // the write fails with an error the saver can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Copied so that only the soft limit drops; with the hard limit untouched, the old value can
    // be set again.
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Kept for later, because the limit binds the whole process: a failed assertion in between
    // would leave the test with the limit still on and could not write its own report in full.
    std::optional<std::string> message;
    try {
        saveListFile(list, target);
    } catch (const ListFileError& error) {
        message = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    // Empty when the save did not throw.
    ASSERT_TRUE(message.has_value());
    // The message names the file the user asked for, even if another one was being written.
    EXPECT_EQ(*message, "Cannot write file \"" + target + "\". File too large");
    EXPECT_EQ(contents(target), "old contents\r\n");

    // No temporary file is left behind.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"folder.csv", "old.csv"}));
}

TEST_F(ListFilesTest, SaveIntoAReadOnlyFolderFails) {
    // Permission bits do not hold root back, so the save would succeed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    std::string target = write("old.csv", "old\r\n");
    // Must come after the file is written. Read and execute still let the folder be listed and its
    // files opened, but no entry can be created.
    fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
    ProxyList list;
    list.appendEntry(ProxyEntry::fromCaption("http://192.0.2.7:3128"));
    try {
        saveListFile(list, target);
        FAIL() << "no error";
    } catch (const ListFileError& error) {
        // The old file itself is still writable, so the refusal can only come from creating a new
        // entry beside it.
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + target + "\". Permission denied");
    }
    EXPECT_EQ(contents(target), "old\r\n");
}

} // namespace
} // namespace sievegate
