/*
 * Finds the Windows ANSI code page that goes with a Unix locale name. The name is turned into an
 * ICU locale id and split into language, script and country. Languages whose code page depends on
 * script or country are decided first, the others by a table, and whatever remains gets 1252.
 */
#include "engine/platform/ansicodepage.h"

#include "engine/platform/userlocale.h"

#include <unicode/uloc.h>

#include <cstdlib>

namespace sievegate {

namespace {

struct LanguageCodePage {
    std::string_view language;
    int codePage;
};

// Languages whose Windows ANSI code page is not 1252. Serbian, Bosnian, Uzbek and
// Azerbaijani depend on their script and are handled apart.
constexpr LanguageCodePage languageCodePages[] = {
    {"cs", 1250}, {"hr", 1250}, {"hu", 1250},  {"pl", 1250},  {"ro", 1250},  {"sk", 1250},
    {"sl", 1250}, {"sq", 1250}, {"dsb", 1250}, {"hsb", 1250}, {"tk", 1250},  {"be", 1251},
    {"bg", 1251}, {"ru", 1251}, {"uk", 1251},  {"mk", 1251},  {"kk", 1251},  {"ky", 1251},
    {"mn", 1251}, {"tt", 1251}, {"ba", 1251},  {"sah", 1251}, {"tg", 1251},  {"el", 1253},
    {"tr", 1254}, {"he", 1255}, {"yi", 1255},  {"ar", 1256},  {"fa", 1256},  {"ur", 1256},
    {"ps", 1256}, {"ug", 1256}, {"sd", 1256},  {"ckb", 1256}, {"prs", 1256}, {"et", 1257},
    {"lv", 1257}, {"lt", 1257}, {"vi", 1258},  {"th", 874},   {"ja", 932},   {"ko", 949},
};

// get is one of ICU's field getters, which share this signature. A failure gives empty text, which
// callers treat like a field the locale doesn't have.
std::string localeField(const std::string& id,
                        int32_t (*get)(const char*, char*, int32_t, UErrorCode*)) {
    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    get(id.c_str(), buffer, sizeof buffer, &status);
    return U_SUCCESS(status) ? std::string(buffer) : std::string();
}

} // namespace

int ansiCodePageOf(std::string_view posixLocale) {
    std::string id = icuLocaleOf(posixLocale);
    std::string language = localeField(id, uloc_getLanguage);
    std::string script = localeField(id, uloc_getScript);
    std::string country = localeField(id, uloc_getCountry);

    // A script that is present outweighs the country: the id zh_TW gives 950, zh_Hans_TW gives
    // 936.
    if (language == "zh") {
        // Traditional Chinese (Taiwan, Hong Kong, Macao) uses Big5, the rest GBK.
        bool traditional =
            script == "Hant" ||
            (script.empty() && (country == "TW" || country == "HK" || country == "MO"));
        return traditional ? 950 : 936;
    }
    if (language == "sr" || language == "bs")
        // glibc's sr_RS is Cyrillic, its bs_BA Latin; "@latin"/"@cyrillic" decide.
        return script == "Latn" || (script.empty() && language == "bs") ? 1250 : 1251;
    // Without a script these count as Latin and share the Turkish code page 1254.
    if (language == "uz" || language == "az")
        return script == "Cyrl" ? 1251 : 1254;
    // Language alone decides here, so the country has no effect on these entries.
    for (const auto& entry : languageCodePages)
        if (entry.language == language)
            return entry.codePage;
    return 1252;
}

int userAnsiCodePage() {
    // The first variable with a value settles the answer, even when its locale falls back to 1252;
    // the later ones are then not consulted.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return ansiCodePageOf(value);
    }
    return 1252;
}

std::string codePageConverterName(int codePage) {
    return "windows-" + std::to_string(codePage);
}

} // namespace sievegate
