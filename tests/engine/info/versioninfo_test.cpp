/*
 * Checks how version records are read from ELF files, using this test program itself, images made
 * by ElfImage, and /bin/true. A record is text in the section .sievegate_version, one key=value
 * entry to a line. readVersionData() overwrites the fields it finds there and leaves the others
 * alone, and a file without a usable record raises the system error that fits its cause.
 * parseFileVersion() is checked apart from any file.
 */
#include "engine/info/oserror.h"
#include "engine/info/programidentity.h"
#include "engine/info/versioninfo.h"

#include "tests/engine/info/elfimage.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

using sievegate::testsupport::ElfImage;
using sievegate::testsupport::ScratchFolder;

namespace {

using namespace sievegate;

// The marker tells a field that was read, even as an empty string, from one that was not written.
VersionData keptFields() {
    VersionData data;
    for (std::string* field :
         {&data.companyName, &data.fileDescription, &data.fileVersion, &data.internalName,
          &data.legalCopyright, &data.legalTrademarks, &data.originalFileName, &data.productName,
          &data.productVersion, &data.comments, &data.privateBuild, &data.specialBuild})
        *field = "kept";
    return data;
}

// This test program carries the record the build gives every program file.
TEST(VersionInfo, ReadsTheRecordOfABuiltProgram) {
    const std::string self = programFilePath();
    EXPECT_EQ(std::filesystem::path(self).filename(), "info_tests");

    VersionData data = keptFields();
    readVersionData(self, data);
    EXPECT_EQ(data.companyName, "KESTRAN");
    EXPECT_EQ(data.productName, "Sievegate");
    EXPECT_EQ(data.fileVersion, EXPECTED_FILE_VERSION);
    EXPECT_EQ(data.productVersion, EXPECTED_FILE_VERSION);
    EXPECT_EQ(data.internalName, "info_tests");
    EXPECT_EQ(data.originalFileName, "info_tests");
    EXPECT_EQ(data.fileDescription, "Sievegate");
    // The wording of these two is left open; the test asks only that the record supplied them.
    EXPECT_NE(data.legalCopyright, "kept");
    EXPECT_NE(data.legalTrademarks, "kept");
    // Entries the record lacks leave the fields as they were passed in.
    EXPECT_EQ(data.comments, "kept");
    EXPECT_EQ(data.privateBuild, "kept");
    EXPECT_EQ(data.specialBuild, "kept");

    // What the programs form from it at start.
    const ProgramIdentity identity = readProgramIdentity(self);
    EXPECT_EQ(identity.companyName, "KESTRAN");
    EXPECT_EQ(identity.productName, "Sievegate");
    EXPECT_EQ(identity.applicationCaption, "KESTRAN - Sievegate");
    EXPECT_EQ(identity.versionText, EXPECTED_VERSION_TEXT);
}

// Adds a NUL and some bytes the reader must ignore: the record ends at the NUL, not at the end of
// the section.
std::string record(std::string_view text) {
    return std::string(text) + '\0' + "padding";
}

struct RecordCase {
    const char* what;
    std::function<std::string(const ScratchFolder&)> file; // returns the path to read
    int expectedError;                                     // 0: no error
    std::string company;                                   // expected when no error
    std::string product;
};

// The image is captured by value because the function runs later, in the test's loop, when the
// argument is gone.
std::function<std::string(const ScratchFolder&)> elf(ElfImage image) {
    return [image](const ScratchFolder& folder) { return folder.write("program", image.bytes()); };
}

TEST(VersionInfo, ReadsRecordsAndRaisesTheSystemErrorWithoutOne) {
    // The translation says 04b0 and the table key 04B0, so finding the table must not depend on
    // letter case.
    const std::string english = "\\VarFileInfo\\Translation=0409 04b0\n"
                                "\\StringFileInfo\\040904B0\\CompanyName=KESTRAN\n"
                                "\\StringFileInfo\\040904B0\\ProductName=Sievegate\n";
    // The first pair, 041F 04E6, selects table 041F04E6 although 040904B0 stands first in the
    // text. That table has no ProductName, so the product stays "kept". This text is used without
    // record(), so it also covers a record that ends with its section instead of a NUL.
    const std::string twoTables = "\\VarFileInfo\\Translation=041F 04E6,0409 04B0\n"
                                  "\\StringFileInfo\\040904B0\\CompanyName=English Co\n"
                                  "\\StringFileInfo\\041F04E6\\CompanyName=Türk Şirketi\n";
    const ElfImage truncatedSource{true, false, {{".sievegate_version", record(english)}}};
    // ENODATA is for an ELF file without a usable record, ENOEXEC for a file that is not a whole
    // ELF image, ENOENT and EISDIR for the path itself. The name .sievegate_versions only begins
    // like the real one, so section names must match in full.
    const RecordCase cases[] = {
        {"64-bit little-endian",
         elf({true, false, {{".text", "code"}, {".sievegate_version", record(english)}}}), 0,
         "KESTRAN", "Sievegate"},
        {"32-bit big-endian", elf({false, true, {{".sievegate_version", record(english)}}}), 0,
         "KESTRAN", "Sievegate"},
        {"first translation pair chooses the table",
         elf({true, false, {{".sievegate_version", twoTables}}}), 0, "Türk Şirketi", "kept"},
        {"record without translation",
         elf({true,
              false,
              {{".sievegate_version", "\\StringFileInfo\\040904B0\\CompanyName=KESTRAN\n"}}}),
         ENODATA, "", ""},
        {"ELF file without record", elf({true, false, {{".text", "code"}, {".data", "x"}}}),
         ENODATA, "", ""},
        {"similar section name", elf({true, false, {{".sievegate_versions", record(english)}}}),
         ENODATA, "", ""},
        {"text file",
         [](const ScratchFolder& f) { return f.write("readme.txt", "Sievegate 1.3\n"); }, ENOEXEC,
         "", ""},
        {"empty file", [](const ScratchFolder& f) { return f.write("empty", ""); }, ENOEXEC, "",
         ""},
        {"cut inside the section headers",
         [&](const ScratchFolder& f) {
             const std::string bytes = truncatedSource.bytes();
             // The header table ends the image and a 64-bit entry takes 64 bytes, so dropping 20
             // leaves 44 bytes of the last entry, the one for the section names.
             return f.write("cut", bytes.substr(0, bytes.size() - 20));
         },
         ENOEXEC, "", ""},
        {"missing file", [](const ScratchFolder& f) { return f / "missing"; }, ENOENT, "", ""},
        {"folder", [](const ScratchFolder& f) { return f.path(); }, EISDIR, "", ""},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        const std::string file = c.file(folder);
        VersionData data = keptFields();
        // A read that succeeds where an error is due fails at the first check; one that throws
        // where 0 is expected fails in the handler, since the code is then not 0.
        try {
            readVersionData(file, data);
            EXPECT_EQ(c.expectedError, 0) << c.what << ": read without error";
            EXPECT_EQ(data.companyName, c.company) << c.what;
            EXPECT_EQ(data.productName, c.product) << c.what;
            EXPECT_EQ(data.comments, "kept") << c.what;
        } catch (const OSError& e) {
            EXPECT_EQ(e.code().value(), c.expectedError) << c.what << ": " << e.what();
        }
    }
}

TEST(VersionInfo, ProgramOfAnotherMakerHasNoRecord) {
    if (!std::filesystem::exists("/bin/true"))
        GTEST_SKIP() << "no /bin/true";
    VersionData data;
    try {
        readVersionData("/bin/true", data);
        FAIL() << "read a record from /bin/true";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENODATA);
        // The whole text is compared. On Linux, where ENODATA is 61, it begins "System Error.
        // Code: 61. ".
        EXPECT_STREQ(e.what(), ("System Error. Code: " + std::to_string(ENODATA) + ". " +
                                std::system_category().message(ENODATA))
                                   .c_str());
    }
}

TEST(VersionInfo, ParsesFileVersionNumbers) {
    // Missing parts count as 0. So does a part that is no number, but it keeps its place: "1.x.5"
    // gives 1, 0, 5, 0.
    const struct {
        const char* text;
        unsigned parts[4];
    } cases[] = {
        {"1.3.0.0", {1, 3, 0, 0}}, {"10.20.30.40", {10, 20, 30, 40}}, {"1.3", {1, 3, 0, 0}},
        {"", {0, 0, 0, 0}},        {"1.x.5", {1, 0, 5, 0}},
    };
    for (const auto& c : cases) {
        const FileVersionNumber v = parseFileVersion(c.text);
        EXPECT_EQ(v.majorVersion, c.parts[0]) << c.text;
        EXPECT_EQ(v.minorVersion, c.parts[1]) << c.text;
        EXPECT_EQ(v.release, c.parts[2]) << c.text;
        EXPECT_EQ(v.build, c.parts[3]) << c.text;
    }
}

} // namespace
