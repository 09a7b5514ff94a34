#include "engine/list/listfiles.h"
#include "engine/list/proxylist.h"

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
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sievegate-lists-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_folder);
    }

    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = (m_folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_folder;
};

// Sets LC_ALL for one test, so that the ANSI code page is known.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* locale) {
        if (const char* old = std::getenv("LC_ALL"))
            m_old = old;
        ::setenv("LC_ALL", locale, 1);
    }
    ~ScopedLocale() {
        if (m_old)
            ::setenv("LC_ALL", m_old->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }

private:
    std::optional<std::string> m_old;
};

struct ReadCase {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
    std::vector<std::string> lines; // ignored when the reading fails
    bool fails = false;
};

TEST_F(ListFilesTest, ReadsLinesInEveryEncodingAndLineEnd) {
    ScopedLocale western("de_DE.UTF-8"); // ANSI code page 1252
    using V = std::vector<std::string>;
    const std::vector<ReadCase> cases = {
        {"empty file", "", TextEncoding::Utf8, {}},
        {"CR LF", "a\r\nb\r\n", TextEncoding::Utf8, V{"a", "b"}},
        {"LF, last line without end", "a\nb", TextEncoding::Utf8, V{"a", "b"}},
        {"lone CR", "a\rb\r", TextEncoding::Utf8, V{"a", "b"}},
        {"CR before CR LF", "a\r\r\nb", TextEncoding::Utf8, V{"a", "", "b"}},
        {"LF CR is two ends", "a\n\rb", TextEncoding::Utf8, V{"a", "", "b"}},
        {"empty lines kept", "\r\n\r\nx\r\n\r\n", TextEncoding::Utf8, V{"", "", "x", ""}},
        {"only a line end", "\n", TextEncoding::Utf8, V{""}},
        {"blanks kept", " a \t\n", TextEncoding::Utf8, V{" a \t"}},
        {"UTF-8", "h\xC3\xA9\xF0\x9F\x98\x80\n", TextEncoding::Utf8,
         V{"h\xC3\xA9\xF0\x9F\x98\x80"}},
        {"UTF-8 mark", "\xEF\xBB\xBFh\xC3\xA9\nx", TextEncoding::Ansi, V{"h\xC3\xA9", "x"}},
        {"UTF-8 mark with a bad byte",
         "\xEF\xBB\xBF"
         "a\xFF"
         "b",
         TextEncoding::Utf8,
         V{"a\xEF\xBF\xBD"
           "b"}},
        {"UTF-16 LE mark", std::string("\xFF\xFEh\0\xE9\0\r\0\n\0x\0", 12), TextEncoding::Utf8,
         V{"h\xC3\xA9", "x"}},
        {"UTF-16 BE mark", std::string("\xFE\xFF\0h\0\xE9\0\r\0x\0\n", 12), TextEncoding::Utf8,
         V{"h\xC3\xA9", "x"}},
        {"UTF-16 LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), TextEncoding::Ansi,
         V{"\xF0\x9F\x98\x80"}},
        {"Latin-1 byte as UTF-8", "\xE9t\xE9\n", TextEncoding::Utf8, {}, true},
        {"Latin-1 byte in ANSI", "\xE9t\xE9\n\x80", TextEncoding::Ansi,
         V{"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}},
        {"overlong form", "\xC0\xAF", TextEncoding::Utf8, {}, true},
        {"surrogate in UTF-8", "\xED\xA0\x80", TextEncoding::Utf8, {}, true},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", TextEncoding::Utf8, {}, true},
        {"cut-off sequence at the end", "abcdefgh\xC3", TextEncoding::Utf8, {}, true},
        {"stray trail byte after ASCII run", "abcdefghijk\x80xyz", TextEncoding::Utf8, {}, true},
    };
    int index = 0;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = write("case" + std::to_string(index++) + ".txt", c.bytes);
        std::vector<std::string> lines = {"left over"};
        if (c.fails) {
            EXPECT_THROW(ReadTextLines(path, c.encoding, lines), ListFileError);
        } else {
            ReadTextLines(path, c.encoding, lines);
            EXPECT_EQ(lines, c.lines);
        }
    }
}

TEST_F(ListFilesTest, AnsiReadingFollowsTheUsersLanguage) {
    std::string path = write("cyrillic.txt", "\xCF\xF0\xEE\xEA\xF1\xE8"); // "Прокси" in 1251
    std::vector<std::string> lines;
    {
        ScopedLocale russian("ru_RU.UTF-8");
        ReadTextLines(path, TextEncoding::Ansi, lines);
        EXPECT_EQ(lines, std::vector<std::string>{"Прокси"});
    }
    {
        ScopedLocale japanese("ja_JP.UTF-8");
        std::string shiftJis =
            write("japanese.txt", "\x83\x76\x83\x8D\x83\x4E\x83\x56"); // プロクシ
        ReadTextLines(shiftJis, TextEncoding::Ansi, lines);
        EXPECT_EQ(lines, std::vector<std::string>{"プロクシ"});
    }
}

TEST_F(ListFilesTest, UnreadableFilesNameTheFile) {
    std::string missing = (m_folder / "missing.txt").string();
    std::vector<std::string> lines;
    try {
        ReadTextLines(missing, TextEncoding::Utf8, lines);
        FAIL() << "no error";
    } catch (const ListFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open file \"" + missing + "\". No such file or directory");
    }
    try {
        ReadTextLines(m_folder.string(), TextEncoding::Ansi, lines);
        FAIL() << "no error";
    } catch (const ListFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open file \"" + m_folder.string() + "\". Is a directory");
    }
}

TEST_F(ListFilesTest, LoadingAppendsTheRowsOfEveryLine) {
    ScopedLocale western("en_GB.UTF-8");
    ProxyList list;
    list.appendEntry("socks5://192.0.2.1:1080");
    std::string path = write("list.txt", "192.0.2.7:3128\r\n"
                                         "\r\n"
                                         "socks5://192.0.2.7:1080,Success,\r\n");
    EXPECT_EQ(loadListFile(list, path), 9u);
    std::vector<std::string> expected = {"socks5://192.0.2.1:1080", "http://192.0.2.7:3128",
                                         "socks4://192.0.2.7:3128", "socks4a://192.0.2.7:3128",
                                         "socks5://192.0.2.7:3128", "http://:8080",
                                         "socks4://:1080", "socks4a://:1080", "socks5://:1080",
                                         // A saved line is one input line like any other.
                                         "socks5://192.0.2.7:1080,Success,"};
    std::vector<std::string> captions;
    for (const ProxyRow& row : list.rows())
        captions.push_back(row.caption);
    EXPECT_EQ(captions, expected);

    // A second load appends the same rows again.
    EXPECT_EQ(loadListFile(list, path), 9u);
    EXPECT_EQ(list.size(), 19u);

    // Not UTF-8: read in the ANSI code page. UTF-16 loads like UTF-8.
    ProxyList other;
    EXPECT_EQ(loadListFile(other, write("latin1.txt", "socks5://h\xF4te:1")), 1u);
    EXPECT_EQ(other.at(0).caption, "socks5://h\xC3\xB4te:1");
    EXPECT_EQ(loadListFile(other, write("utf16.txt", std::string("\xFF\xFEh\0:\0"
                                                               "1\0",
                                                               8))),
              4u);
    EXPECT_EQ(other.at(1).caption, "http://h:1");

    EXPECT_EQ(loadListFile(other, write("empty.txt", "")), 0u);
    EXPECT_EQ(other.size(), 5u);
}

TEST_F(ListFilesTest, LoadingAMissingFileAddsNothing) {
    ProxyList list;
    list.appendEntry("http://192.0.2.7:3128");
    std::string missing = (m_folder / "gone.txt").string();
    try {
        loadListFile(list, missing);
        FAIL() << "no error";
    } catch (const ListFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open file \"" + missing + "\". No such file or directory");
    }
    EXPECT_EQ(list.size(), 1u);
}

TEST(CsvFieldTest, QuotesOnlyWhereNeeded) {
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
        EXPECT_EQ(CsvField(input.first, input.second), expected) << input.first;
}

TEST_F(ListFilesTest, SavesRowsAsCsvWithCrLfAndNoMark) {
    ProxyList list;
    list.appendEntry("socks4://192.0.2.7:1080");
    list.appendEntry("socks5://192.0.2.7:1080");
    list.setResult(1, RowStatus::Success, "");
    list.appendEntry("http://192.0.2.7:3128");
    list.setResult(2, RowStatus::Failed, "Empty response.");
    list.appendEntry("http://a,b:1");
    list.setResult(3, RowStatus::Failed, "HTTP/1.1 502 \"Bad\", Gateway");
    const std::string expected =
        "socks4://192.0.2.7:1080,Not Checked,\r\n"
        "socks5://192.0.2.7:1080,Success,\r\n"
        "http://192.0.2.7:3128,Failed,Empty response.\r\n"
        "\"http://a,b:1\",Failed,\"HTTP/1.1 502 \"\"Bad\"\", Gateway\"\r\n";
    EXPECT_EQ(SavedListText(list), expected);

    std::string path = (m_folder / "saved.csv").string();
    saveListFile(list, path);
    EXPECT_EQ(contents(path), expected);

    // Saving an empty list over it leaves an empty file, with the old permissions.
    ::chmod(path.c_str(), 0640);
    saveListFile(ProxyList(), path);
    EXPECT_EQ(fs::file_size(path), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"saved.csv"});
}

TEST_F(ListFilesTest, FailedSavesKeepTheOldFile) {
    ProxyList list;
    for (int i = 0; i < 20000; ++i)
        list.appendLine("192.0.2." + std::to_string(i % 250) + ":" + std::to_string(i));

    // The target is a folder.
    fs::create_directory(m_folder / "folder.csv");
    write("folder.csv/keep.txt", "kept");
    std::string folderTarget = (m_folder / "folder.csv").string();
    try {
        saveListFile(list, folderTarget);
        FAIL() << "no error";
    } catch (const ListFileError& error) {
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
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::optional<std::string> message;
    try {
        saveListFile(list, target);
    } catch (const ListFileError& error) {
        message = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, "Cannot write file \"" + target + "\". File too large");
    EXPECT_EQ(contents(target), "old contents\r\n");

    // No temporary file is left behind.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"folder.csv", "old.csv"}));
}

TEST_F(ListFilesTest, SaveIntoAReadOnlyFolderFails) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    std::string target = write("old.csv", "old\r\n");
    fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
    ProxyList list;
    list.appendEntry("http://192.0.2.7:3128");
    try {
        saveListFile(list, target);
        FAIL() << "no error";
    } catch (const ListFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + target + "\". Permission denied");
    }
    EXPECT_EQ(contents(target), "old\r\n");
}

} // namespace
} // namespace sievegate
