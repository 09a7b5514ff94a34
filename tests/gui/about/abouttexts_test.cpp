// The maker's pages, the help address and the caption pattern.
#include <gtest/gtest.h>

#include <string>

#include "gui/about/captiontext.h"
#include "gui/about/makeraddress.h"

namespace sievegate {

TEST(MakerAddressTest, IsTheBuildSettingWithoutTrailingSlash) {
    EXPECT_EQ(makerAddress(), SIEVEGATE_VENDOR_HOMEPAGE);
    ASSERT_FALSE(makerAddress().empty());
    EXPECT_NE(makerAddress().back(), '/');
    EXPECT_EQ(makerPage("/blog/credits-and-acknowledgements/"),
              makerAddress() + "/blog/credits-and-acknowledgements/");
}

TEST(MakerAddressTest, HelpPathIsTheProductNameInLowerCaseWithHyphens) {
    struct Case {
        const char* productName;
        const char* path;
    } cases[] = {
        {"Sievegate", "/help/sievegate/"},
        {"Alpha Beta", "/help/alpha-beta/"},
        {"Alpha   Beta", "/help/alpha---beta/"}, // each blank its own hyphen
        {" Lead and trail ", "/help/-lead-and-trail-/"},
        {"Proxy-Checker 2", "/help/proxy-checker-2/"},
        {"\xC3\x84RGER \xC3\x9C", "/help/\xC3\x84rger-\xC3\x9C/"}, // only A to Z change
        {"", "/help//"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.productName);
        EXPECT_EQ(onlineHelpAddress(c.productName), makerAddress() + c.path);
    }
}

TEST(CaptionTextTest, FirstPercentSTakesTheText) {
    struct Case {
        const char* pattern;
        const char* caption;
    } cases[] = {
        {"About %s", "About Sievegate"},
        {"%s Hakk\xC4\xB1nda", "Sievegate Hakk\xC4\xB1nda"},
        {"\xC3\x9C"
         "ber das Programm",
         "\xC3\x9C"
         "ber das Programm"}, // no "%s": no name
        {"", ""},
        {"100%% %s", "100% Sievegate"},
        {"%s and %s", "Sievegate and %s"},
        {"%d %s %", "%d Sievegate %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(formatWithText(c.pattern, "Sievegate"), c.caption);
    }
}

} // namespace sievegate
