/*
 * Checks how a locale name becomes a numeric language identifier and an ANSI code page, and which
 * environment variable supplies the name. The two table tests pass names straight in. The test
 * between them rewrites the process's own variables and puts them back at its end, so no other
 * thread may read the environment meanwhile.
 */
#include "engine/platform/ansicodepage.h"
#include "engine/platform/userlocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace sievegate {
namespace {

TEST(UserLocaleTest, LanguageIdentifiersOfLocales) {
    // The encoding after the dot does not count and neither does @euro, but @latin does: sr_RS
    // gives 10266, sr_RS@latin 9242.
    const std::vector<std::pair<std::string, int>> cases = {
        {"de_DE", 1031},
        {"de_DE.UTF-8", 1031},
        {"de_DE@euro", 1031},
        {"de", 1031},
        {"de_AT.UTF-8", 3079},
        {"en_US.UTF-8", 1033},
        {"en_GB", 2057},
        {"ja_JP.eucJP", 1041},
        {"zh_CN.GB18030", 2052},
        {"zh_TW.UTF-8", 1028},
        {"pt", 1046},
        {"sr_RS@latin", 9242},
        {"sr_RS", 10266},
        {"C", 1033},
        {"POSIX", 1033},
        {"C.UTF-8", 1033},
        {"", 1033},
        {"xx_YY", 1033},
    };
    for (const auto& [locale, id] : cases)
        EXPECT_EQ(languageIdOf(locale), id) << locale;
}

TEST(UserLocaleTest, MessageLocaleComesFromTheFirstVariableSet) {
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, const char*>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // Copied, because later setenv and unsetenv calls may change the string that getenv
        // returned. Null records a variable that was not set, as distinct from an empty one.
        saved.emplace_back(name, value ? ::strdup(value) : nullptr);
        ::unsetenv(name);
    }
    // From here the variables are set from the weakest to the strongest and left in place, so each
    // step shows the new one overriding those before it.
    EXPECT_EQ(userLanguageId(), 1033);
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(userLanguageId(), 1036);
    ::setenv("LC_MESSAGES", "it_IT.UTF-8", 1);
    EXPECT_EQ(userLanguageId(), 1040);
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(userLanguageId(), 1033);
    ::setenv("LANGUAGE", "de:en", 1);
    // LANGUAGE is a list whose first entry, de, decides here, even with LC_ALL at C.
    EXPECT_EQ(userLanguageId(), 1031);
    ::setenv("LANGUAGE", "", 1); // empty counts as not set
    // LC_ALL is still C from above and is next in order.
    EXPECT_EQ(userMessageLocale(), "C");
    for (auto& [name, value] : saved) {
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
        std::free(const_cast<char*>(value));
    }
}

TEST(AnsiCodePageTest, CodePagesOfLanguages) {
    // The country or script can change the page within one language: zh and zh_CN give 936 but
    // zh_TW 950, sr_RS 1251 but sr_RS@latin 1250.
    const std::vector<std::pair<std::string, int>> cases = {
        {"en_US.UTF-8", 1252}, {"de_DE", 1252},       {"C", 1252},           {"", 1252},
        {"pl_PL", 1250},       {"cs_CZ.UTF-8", 1250}, {"ru_RU.UTF-8", 1251}, {"uk_UA", 1251},
        {"sr_RS", 1251},       {"sr_RS@latin", 1250}, {"el_GR", 1253},       {"tr_TR", 1254},
        {"az_AZ", 1254},       {"he_IL", 1255},       {"ar_EG", 1256},       {"fa_IR", 1256},
        {"lt_LT", 1257},       {"vi_VN", 1258},       {"th_TH", 874},        {"ja_JP.UTF-8", 932},
        {"zh_CN", 936},        {"zh_SG", 936},        {"ko_KR", 949},        {"zh_TW", 950},
        {"zh_HK", 950},        {"zh", 936},           {"ka_GE", 1252},
    };
    for (const auto& [locale, codePage] : cases)
        EXPECT_EQ(ansiCodePageOf(locale), codePage) << locale;
    EXPECT_EQ(codePageConverterName(1251), "windows-1251");
}

} // namespace
} // namespace sievegate
