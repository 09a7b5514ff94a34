/*
 * Tests the store that keeps an INI file in memory: how it reads lines, looks names up, changes
 * keys and sections, and writes everything back in one fixed form. Most tests pass text in with
 * setText and compare single values or the whole text(), without a file. The later ones use files
 * in a scratch folder, where open() either returns a store or throws a system_error, and
 * updateFile() replaces the old file through a temporary one. Error numbers are compared exactly,
 * because they tell a damaged, oversized or unsuitable file apart.
 */
#include "engine/settings/settingsstore.h"

#include "engine/platform/fileio.h"

#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>

using sievegate::testsupport::ScratchFolder;

namespace {

using sievegate::SettingsStore;
namespace fs = std::filesystem;

// One text and one look-up in it. nullopt means that the key is not found, which differs from a
// key with an empty value.
struct ReadCase {
    const char* what;
    std::string text;
    std::string section;
    std::string key;
    std::optional<std::string> expected;
};

TEST(SettingsStore, ReadsLinesByTheIniRules) {
    // CR LF, LF and CR each end a line. Names are compared by full Unicode case folding, so
    // "Straße" matches "STRASSE" and the Kelvin sign matches "k". Only the first "=" separates,
    // hence key=a=b gives "a=b". Of two equal keys the first counts, while a repeated header
    // continues the earlier section. "[S" without its bracket opens no section, so the key after
    // it belongs to none.
    const ReadCase cases[] = {
        {"plain", "[Settings]\r\nTestURL=http://a/\r\n", "Settings", "TestURL", "http://a/"},
        {"byte-order mark", "\xEF\xBB\xBF[Settings]\r\nTestURL=x\r\n", "Settings", "TestURL", "x"},
        {"LF only", "[Settings]\nA=1\nB=2\n", "Settings", "B", "2"},
        {"CR only", "[Settings]\rA=1\rB=2", "Settings", "B", "2"},
        {"blanks around the name and the =", "  [ Settings ]  \n  TestURL   =   a  b   \n",
         "Settings", "TestURL", "a  b"},
        {"control characters count as blanks", "[Settings]\n\tKey\t=\tv\t\x01\n", "Settings", "Key",
         "v"},
        {"names without regard to case", "[SETTINGS]\nmultithread=OFF\n", "Settings", "MultiThread",
         "OFF"},
        {"case folding beyond ASCII", "[ÄRGER]\nÖL=1\n", "ärger", "öl", "1"},
        {"full case folding", "[Straße]\nA=1\n", "STRASSE", "A", "1"},
        {"Kelvin sign folds to ASCII", "[\xE2\x84\xAA]\nA=1\n", "k", "A", "1"},
        {"key ends at the first =", "[S]\nkey=a=b\n", "S", "key", "a=b"},
        {"empty value", "[S]\nUserAgent=\n", "S", "UserAgent", ""},
        {"comment line", "[S]\n;TestURL=x\n", "S", "TestURL", std::nullopt},
        {"comment after blanks", "[S]\n   ;TestURL=x\n", "S", "TestURL", std::nullopt},
        {"semicolon inside a value stays", "[S]\nA=x;y\n", "S", "A", "x;y"},
        {"line before the first section", "A=1\n[S]\n", "S", "A", std::nullopt},
        {"line without =", "[S]\nA\n", "S", "A", std::nullopt},
        {"first of two equal keys", "[S]\nA=1\na=2\n", "S", "A", "1"},
        {"repeated section continues", "[S]\nA=1\n[T]\n[s]\nB=2\n", "S", "B", "2"},
        {"key in the section it follows", "[S]\n[T]\nA=1\n", "S", "A", std::nullopt},
        {"bracket without its pair", "[S\nA=1\n", "S", "A", std::nullopt},
        {"empty section name", "[ ]\nA=1\n", "", "A", "1"},
        {"no final line break", "[S]\nA=1", "S", "A", "1"},
    };
    for (const auto& c : cases) {
        SettingsStore store;
        store.setText(c.text);
        EXPECT_EQ(store.value(c.section, c.key), c.expected) << c.what;
    }
}

TEST(SettingsStore, ReadsIntegersWithDecimalAndHexadecimalForms) {
    SettingsStore store;
    // The whole value must be a number: 500ms and "1 000" give the default 3000 and not 500 or 1.
    // Hexadecimal digits and the x may be in either case.
    store.setText("[S]\nA=0x1F4\nB=$1f4\nC=500ms\nD=0x\nE=$\nF=-12\nG=0X10\nH=1 000\n");
    EXPECT_EQ(store.readInteger("S", "A", 3000), 500);
    EXPECT_EQ(store.readInteger("S", "B", 3000), 500);
    EXPECT_EQ(store.readInteger("S", "C", 3000), 3000);
    EXPECT_EQ(store.readInteger("S", "D", 3000), 3000); // a hexadecimal value needs a digit
    EXPECT_EQ(store.readInteger("S", "E", 3000), 3000);
    EXPECT_EQ(store.readInteger("S", "F", 3000), -12);
    EXPECT_EQ(store.readInteger("S", "G", 3000), 16);
    EXPECT_EQ(store.readInteger("S", "H", 3000), 3000);
    EXPECT_EQ(store.readInteger("S", "Missing", 7), 7);
}

TEST(SettingsStore, WritesEverySectionBackInFirstSeenOrder) {
    SettingsStore store;
    // The text mixes all three line ends. Both comment lines are missing from the result below,
    // while the line without "=" is kept.
    store.setText("; written by hand\n"
                  "[Other]\n"
                  "Colour = blue\n"
                  "loose line\n"
                  "\n"
                  "[Settings]\r\n"
                  "; the next line is a comment\r\n"
                  "testurl=http://old/\r\n"
                  "UserAgent=\r"
                  "[Third]\n");
    // An existing key gets the new value but keeps its place and its spelling, testurl.
    store.writeString("Settings", "TestURL", "http://new/");
    // A new key goes to the end of its section, which is found here by a name in lower case.
    store.writeString("settings", "MultiThread", "OFF");
    store.writeString("Added", "Key", "value");
    // This key still joins [Settings] behind MultiThread, although [Added] was created in between.
    store.writeInteger("Settings", "ConnectionTimeout", -1);

    // The written form has a byte-order mark, CR LF, no blanks around "=" and one empty line after
    // each section.
    EXPECT_EQ(store.text(), "\xEF\xBB\xBF"
                            "[Other]\r\nColour=blue\r\nloose line\r\n\r\n"
                            "[Settings]\r\ntesturl=http://new/\r\nUserAgent=\r\nMultiThread=OFF\r\n"
                            "ConnectionTimeout=-1\r\n\r\n"
                            "[Third]\r\n\r\n"
                            "[Added]\r\nKey=value\r\n\r\n");

    SettingsStore again;
    again.setText(store.text());
    // Reading the written text and writing it again must change nothing; otherwise empty lines,
    // for example, would pile up with each save.
    EXPECT_EQ(again.text(), store.text());
}

TEST(SettingsStore, DeletesKeysAndSections) {
    SettingsStore store;
    store.setText("[A]\nx=1\ny=2\n[B]\nz=3\n");
    // Deleting finds names without regard to case, as reading does.
    store.deleteKey("a", "X");
    store.eraseSection("b");
    EXPECT_EQ(store.text(), "\xEF\xBB\xBF[A]\r\ny=2\r\n\r\n");
    EXPECT_FALSE(store.sectionExists("B"));
}

TEST(SettingsStore, OpensMissingValidAndDamagedFiles) {
    ScratchFolder folder;
    // A missing file, or even a missing folder, is no error: the store is empty and its text is
    // the mark alone.
    EXPECT_EQ(SettingsStore::open(folder / "missing.ini").text(), "\xEF\xBB\xBF");
    EXPECT_EQ(SettingsStore::open(folder / "no-folder/settings.ini").text(), "\xEF\xBB\xBF");

    const auto good = folder.write("good.ini", "\xEF\xBB\xBF[S]\r\nA=Ä\r\n");
    EXPECT_EQ(SettingsStore::open(good).value("S", "A"), "Ä");

    // Latin-1 bytes are not UTF-8: the file counts as damaged.
    const auto latin1 = folder.write("latin1.ini", "[S]\nA=\xC4\n");
    try {
        SettingsStore::open(latin1);
        // Without this line the test would pass if open() returned normally, as the check in the
        // catch block would never run.
        ADD_FAILURE() << "damaged file read";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EILSEQ);
    }

    std::filesystem::create_directory(folder / "dir.ini");
    EXPECT_THROW(SettingsStore::open(folder / "dir.ini"), std::system_error);
}

TEST(SettingsStore, ReadsUtf16AndRefusesWhatIsNoSmallRegularFile) {
    ScratchFolder folder;
    const std::u16string text = u"[S]\r\nA=Ä\r\n";
    std::string littleEndian = "\xFF\xFE", bigEndian = "\xFE\xFF";
    for (char16_t unit : text) {
        // Each unit is split into two bytes in the order its mark announces: Ä, U+00C4, becomes C4
        // 00 in little-endian and 00 C4 in big-endian.
        littleEndian += {char(unit & 0xFF), char(unit >> 8)};
        bigEndian += {char(unit >> 8), char(unit & 0xFF)};
    }
    // A plain blocking open of a FIFO waits for a writer, and /dev/zero never ends, so a store
    // that simply read them would hang the test.
    ASSERT_EQ(::mkfifo((folder / "fifo.ini").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder / "zero.ini");
    fs::create_directory(folder / "dir.ini");
    // In the case without a mark, the zero bytes alone would pass as UTF-8; it is Ä that fails,
    // because C4 must be followed by a continuation byte and 00 is none.
    const struct {
        const char* what;
        std::string path;
        int errorNumber; // 0: read, with A=Ä
    } cases[] = {
        {"UTF-16 LE with its mark", folder.write("le.ini", littleEndian), 0},
        {"UTF-16 BE with its mark", folder.write("be.ini", bigEndian), 0},
        {"UTF-16 without a mark is no UTF-8", folder.write("unmarked.ini", littleEndian.substr(2)),
         EILSEQ},
        {"Latin-1 is no UTF-8", folder.write("latin1.ini", "[S]\nA=\xC4\n"), EILSEQ},
        {"UTF-8 mark on bytes that are no UTF-8",
         folder.write("marked-latin1.ini", "\xEF\xBB\xBF[S]\nA=\xC4\n"), EILSEQ},
        {"larger than 1 MiB", folder.write("large.ini", "[S]\nA=Ä\n" + std::string(1 << 20, ';')),
         EFBIG},
        {"FIFO without a writer", folder / "fifo.ini", sievegate::notRegularFileError},
        {"link to /dev/zero", folder / "zero.ini", sievegate::notRegularFileError},
        {"folder", folder / "dir.ini", EISDIR},
    };
    for (const auto& c : cases) {
        try {
            const SettingsStore store = SettingsStore::open(c.path);
            // Getting here means that the file was read, which is wrong for a case that expects an
            // error number.
            EXPECT_EQ(c.errorNumber, 0) << c.what;
            EXPECT_EQ(store.value("S", "A"), "Ä") << c.what;
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.errorNumber) << c.what << ": " << e.what();
        }
    }
}

// Every header looks its section up: a file of many sections must not take a
// look at every earlier section for each (such a file once took minutes).
TEST(SettingsStore, ReadsAFileOfManySectionsInOnePass) {
    std::string text;
    int sections = 0;
    // The text stays just under 1 MiB, the largest size open() is tested to refuse beyond, and
    // comes to some 44,000 sections.
    while (text.size() < (1 << 20) - 64)
        text += "[Section " + std::to_string(sections++) + "]\r\nKey=1\r\n";
    // In other case this is still the first section, so the number of sections does not grow and
    // the key is added there.
    text += "[section 0]\r\nOther=2\r\n";
    SettingsStore store;
    store.setText(text);
    EXPECT_EQ(store.sectionNames().size(), static_cast<std::size_t>(sections));
    EXPECT_EQ(store.value("SECTION 0", "Other"), "2");
    EXPECT_EQ(store.value("Section " + std::to_string(sections - 1), "key"), "1");
    // Erasing the first section changes the position of those behind it, and a look-up by name
    // must still find them.
    store.eraseSection("section 0");
    EXPECT_FALSE(store.sectionExists("Section 0"));
    EXPECT_EQ(store.value("Section 1", "Key"), "1");
    // The erased name starts afresh as a new section at the end, not at its old place.
    store.writeString("Section 0", "New", "3");
    EXPECT_EQ(store.sectionNames().back(), "Section 0");
}

TEST(SettingsStore, SavesThroughATemporaryFileRenamedOverTheOld) {
    ScratchFolder folder;
    const auto file = folder.write("settings.ini", "[Keep]\nA=1\n[Settings]\nTestURL=x\n");
    SettingsStore store = SettingsStore::open(file);
    store.writeString("Settings", "TestURL", "y");
    store.updateFile();
    // The section that was not changed is kept, though written in the store's own form with a mark
    // and CR LF.
    EXPECT_EQ(ScratchFolder::read(file),
              "\xEF\xBB\xBF[Keep]\r\nA=1\r\n\r\n[Settings]\r\nTestURL=y\r\n\r\n");
    // Only the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(SettingsStore, FailedSaveReportsTheSystemErrorAndLeavesNoTemporaryFile) {
    ScratchFolder folder;
    {
        // This store is made with a file name and without reading. Saving does not create the
        // missing folder, so it fails with ENOENT, and the message must name the file.
        SettingsStore store(folder / "missing/settings.ini");
        try {
            store.updateFile();
            ADD_FAILURE() << "saved into a missing folder";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), ENOENT);
            EXPECT_NE(std::string(e.what()).find("settings.ini"), std::string::npos) << e.what();
        }
    }
    // A folder in the file's place: writing succeeds, the rename does not.
    std::filesystem::create_directory(folder / "settings.ini");
    SettingsStore store(folder / "settings.ini");
    store.writeString("Settings", "A", "1");
    EXPECT_THROW(store.updateFile(), std::system_error);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "settings.ini"));
    // The one entry left is the folder settings.ini itself, so the temporary file was removed
    // after the failed rename.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
    // The store keeps its contents for the next attempt.
    EXPECT_EQ(store.value("Settings", "A"), "1");
}

} // namespace
