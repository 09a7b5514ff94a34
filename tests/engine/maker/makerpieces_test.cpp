/*
 * Checks the small pieces that requests to the maker are built from, each on its own and without a
 * server: reading tags and lines of a reply, collecting errors, scrambling text, and describing
 * the machine, its system and its locale. Fixed input gives exact results, while machineId and
 * operatingSystemDescription look at the real machine and are held only to a shape. The last test
 * changes an environment variable of the whole process and restores it.
 */
#include "engine/maker/errorlog.h"
#include "engine/maker/machineid.h"
#include "engine/maker/makerhost.h"
#include "engine/maker/scrambler.h"
#include "engine/maker/systemdescription.h"
#include "engine/maker/tagvalue.h"
#include "engine/platform/fileio.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace sievegate;
using testsupport::ScratchFolder;

TEST(TagValue, ReadsOnlyAnElementThatIsTheWholeLine) {
    // An empty result stands both for an empty element and for no match, so a caller can't tell
    // them apart. Markup inside the element comes back as it is.
    const struct {
        const char* line;
        const char* tag;
        const char* expected;
    } cases[] = {
        {"<version>1.4</version>", "version", "1.4"},
        {"<version>1.4</version>", "VERSION", "1.4"}, // the tag asked for is lower-cased
        {"<Version>1.4</Version>", "version", ""},    // the line is not
        {"<Version>1.4</Version>", "Version", ""},
        {" <version>1.4</version>", "version", ""},
        {"<version>1.4</version> ", "version", ""},
        {"<version></version>", "version", ""},
        {"<version>1.4", "version", ""},
        {"<url>https://x.test/a</url>", "url", "https://x.test/a"},
        {"<url>https://x.test/a</url>", "version", ""},
        {"<url><b>x</b></url>", "url", "<b>x</b>"},
        {"", "version", ""},
        {"<version>1.4</version>", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tagValue(c.line, c.tag), c.expected) << c.line << " / " << c.tag;
}

TEST(ReplyLines, SplitAtEveryKindOfLineBreak) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(replyLines(""), Lines{});
    EXPECT_EQ(replyLines("a"), Lines{"a"});
    // A break ends the line before it and doesn't open another, so one line results and not two.
    EXPECT_EQ(replyLines("a\r\n"), Lines{"a"});
    EXPECT_EQ(replyLines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(replyLines("\n\nb"), (Lines{"", "", "b"}));
    // Only "\r\n" in this order is a single break. Here "\n" ends "a" and "\r" ends an empty
    // second line.
    EXPECT_EQ(replyLines("a\n\r"), (Lines{"a", ""}));
}

TEST(ErrorLog, RecordsMessagesThatAreNotBlank) {
    ErrorLog log;
    log.addError(" \t\r\n");
    EXPECT_FALSE(log.hasErrors());
    EXPECT_EQ(log.text(), "");
    log.addError("HTTPS Response:\rConnection refused");
    log.addError("  INVALIDSERVERRESPONSE ");
    EXPECT_TRUE(log.hasErrors());
    // Two "\r" stand between messages, none after the last. A message with some text in it keeps
    // its own blanks, unlike the wholly blank one, which was dropped.
    EXPECT_EQ(log.text(), "HTTPS Response:\rConnection refused\r\r  INVALIDSERVERRESPONSE ");
    log.clearErrors();
    EXPECT_FALSE(log.hasErrors());
    EXPECT_EQ(log.text(), "");
}

TEST(Scrambler, RoundTripsAnyText) {
    for (const std::string text :
         {"https://www.kestran.com/download/sievegate-1.4.deb", "Grüße, 日本語 ✓", "x", ""}) {
        const std::string scrambled = scrambleText(text, downloadAddressSeed);
        // Two digits for each byte, not for each character: "Grüße" has five characters but seven
        // bytes in UTF-8, and so takes 14 digits.
        EXPECT_EQ(scrambled.size(), text.size() * 2);
        EXPECT_TRUE(std::regex_match(scrambled, std::regex("[0-9A-F]*"))) << scrambled;
        EXPECT_EQ(unscrambleText(scrambled, downloadAddressSeed), text);
        // Lower-case digits read the same; a stray last digit is ignored.
        std::string lower = scrambled;
        // The cast matters because std::tolower is undefined for negative values other than EOF,
        // which a plain char may hold.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The added digit makes the length odd. For the empty text the whole input is "7", which
        // still gives "".
        EXPECT_EQ(unscrambleText(lower + "7", downloadAddressSeed), text);
    }
    // The stored form does not show the text, and the seed matters.
    const std::string address = "https://www.kestran.com/";
    EXPECT_EQ(scrambleText(address, downloadAddressSeed).find("6874747073"), std::string::npos);
    EXPECT_NE(scrambleText(address, 1), scrambleText(address, 2));
    EXPECT_NE(unscrambleText(scrambleText(address, 1), 2), address);
}

TEST(Scrambler, InputThatIsNotHexadecimalGivesEmptyText) {
    const std::string scrambled = scrambleText("abc", downloadAddressSeed);
    // Only the second pair is replaced, so the length stays at six digits. One bad pair empties
    // the whole result, not just its own character.
    EXPECT_EQ(
        unscrambleText(scrambled.substr(0, 2) + "G1" + scrambled.substr(4), downloadAddressSeed),
        "");
    // Number parsers such as strtol accept a "0x" prefix and skip leading blanks; neither is
    // allowed here.
    EXPECT_EQ(unscrambleText("0x", downloadAddressSeed), "");
    EXPECT_EQ(unscrambleText(" 41", downloadAddressSeed), "");
    EXPECT_EQ(unscrambleText("A", downloadAddressSeed), "");
}

TEST(MachineId, IsAStableGuidThatDoesNotShowTheIdentifier) {
    ScratchFolder folder;
    const std::string raw = "4c3f0d1b9e8a4f2d8a7b6c5d4e3f2a1b";
    const std::string file = folder.write("machine-id", raw + "\n");
    const std::string id = machineIdFromFile(file);
    // This is the layout of a version 4 UUID: a "4" opens the third group and one of 8, 9, a or b
    // the fourth. The value isn't random, though, as a second call on the same file must return it
    // again.
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << id;
    EXPECT_EQ(machineIdFromFile(file), id);
    std::string digits = id;
    // With the dashes left in, the two could never be equal, and the comparison would prove
    // nothing.
    std::erase(digits, '-');
    EXPECT_NE(digits, raw);
    EXPECT_EQ(id.find(raw.substr(0, 8)), std::string::npos);
    // Another machine, another identifier.
    EXPECT_NE(machineIdFromFile(folder.write("other", "0c3f0d1b9e8a4f2d8a7b6c5d4e3f2a1b\n")), id);

    // A file that is absent or blank means no identifier, while one that exists but can't be read
    // throws. Callers have to handle both.
    EXPECT_EQ(machineIdFromFile(folder.path() + "/absent"), "");
    EXPECT_EQ(machineIdFromFile(folder.write("blank", "\n")), "");
    EXPECT_THROW(machineIdFromFile(folder.path()), FileError); // a folder can't be read
    // This machine's, whatever it is, has the same shape or is empty.
    const std::string own = machineId();
    // 36 is 32 digits and four dashes.
    EXPECT_TRUE(own.empty() || own.size() == 36) << own;
}

TEST(SystemDescription, HasTheShapeTheServerKnows) {
    // The version is the first two numbers of the kernel release and the build is the third, cut
    // at the dash: "6.1.0-18-amd64" gives 6.1 and 0.
    EXPECT_EQ(describeSystem("Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "x86_64"),
              "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)");
    // An empty system name becomes "Linux", and a fourth number in the release is dropped.
    EXPECT_EQ(describeSystem("", "5.15.146.1-microsoft-standard-WSL2", "aarch64"),
              "Linux (Version 5.15, Build 146, 64-bit Edition)");
    // A release without a third number gets build 0.
    EXPECT_EQ(describeSystem("Raspbian", "6.6", "armv7l"),
              "Raspbian (Version 6.6, Build 0, 32-bit Edition)");
    EXPECT_TRUE(std::regex_match(operatingSystemDescription(),
                                 std::regex(".+ \\(Version \\d+\\.\\d+, Build \\d+, (32|64)-bit "
                                            "Edition\\)")))
        << operatingSystemDescription();
}

TEST(SystemDescription, LocaleNameInLanguageRegionForm) {
    // The encoding after the dot is cut off. "C" and an empty name fall back to en-US, a bare "de"
    // gains its region, and the unknown "zz_QQ" becomes "xx".
    const struct {
        const char* posix;
        const char* expected;
    } cases[] = {
        {"de_DE.UTF-8", "de-DE"}, {"en_GB", "en-GB"}, {"C", "en-US"},     {"", "en-US"},
        {"de", "de-DE"},          {"zz_QQ", "xx"},    {"tr_TR", "tr-TR"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localeNameOf(c.posix), c.expected) << c.posix;
}

TEST(MakerHost, EnvironmentTakesTheBuildValuesPlace) {
    // The text is copied at once because a later setenv may invalidate the pointer. After that the
    // pointer only tells whether the variable was set at all.
    const char* before = std::getenv("SIEVEGATE_VENDOR_HOST");
    const std::string saved = before ? before : "";
    setenv("SIEVEGATE_VENDOR_HOST", "127.0.0.1:18990", 1);
    EXPECT_EQ(makerHost(), "127.0.0.1:18990");
    EXPECT_EQ(secureMakerAddress("/php/check2.php"), "https://127.0.0.1:18990/php/check2.php");
    // An empty variable counts like one that isn't set, and the build's value applies.
    setenv("SIEVEGATE_VENDOR_HOST", "", 1);
    EXPECT_EQ(makerHost(), SIEVEGATE_VENDOR_HOST);
    unsetenv("SIEVEGATE_VENDOR_HOST");
    EXPECT_EQ(makerHost(), SIEVEGATE_VENDOR_HOST);
    EXPECT_EQ(makerHomePage(), SIEVEGATE_VENDOR_HOMEPAGE);
    if (before)
        setenv("SIEVEGATE_VENDOR_HOST", saved.c_str(), 1);
}

} // namespace
