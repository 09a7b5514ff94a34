#include "engine/platform/userlocale.h"

#include <unicode/uloc.h>

#include <cstdlib>

namespace sievegate {

namespace {

constexpr std::uint16_t englishUs = 1033;

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::string userMessageLocale() {
    // LANGUAGE is a priority list ("de:en"); its first entry is the language.
    std::string language = environmentValue("LANGUAGE");
    language = language.substr(0, language.find(':'));
    if (!language.empty())
        return language;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = environmentValue(name);
        if (!value.empty())
            return value;
    }
    return {};
}

std::string icuLocaleOf(std::string_view posixLocale) {
    // language[_territory][.codeset][@modifier]
    std::string_view name = posixLocale;
    std::string_view modifier;
    if (auto at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    name = name.substr(0, name.find('.'));
    if (name.empty() || name == "C" || name == "POSIX")
        return "en_US";

    std::string id(name);
    // glibc writes the script of a language as a modifier: sr_RS@latin.
    if (modifier == "latin" || modifier == "cyrillic") {
        const char* script = modifier == "latin" ? "Latn" : "Cyrl";
        auto underscore = id.find('_');
        id = underscore == std::string::npos
                 ? id + "_" + script
                 : id.substr(0, underscore) + "_" + script + id.substr(underscore);
    } else if (!modifier.empty()) {
        id += "@";
        id += modifier;
    }

    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(id.c_str(), buffer, sizeof buffer, &status);
    if (U_FAILURE(status))
        return "en_US";
    std::string canonical(buffer);

    char country[ULOC_COUNTRY_CAPACITY] = {};
    status = U_ZERO_ERROR;
    uloc_getCountry(canonical.c_str(), country, sizeof country, &status);
    if (U_SUCCESS(status) && country[0] == '\0') {
        // A bare language ("de") names no sub-language; Windows identifiers
        // always do, so take the country where the language is most spoken.
        char likely[ULOC_FULLNAME_CAPACITY] = {};
        status = U_ZERO_ERROR;
        uloc_addLikelySubtags(canonical.c_str(), likely, sizeof likely, &status);
        char likelyCountry[ULOC_COUNTRY_CAPACITY] = {};
        UErrorCode countryStatus = U_ZERO_ERROR;
        if (U_SUCCESS(status))
            uloc_getCountry(likely, likelyCountry, sizeof likelyCountry, &countryStatus);
        if (U_SUCCESS(status) && U_SUCCESS(countryStatus) && likelyCountry[0] != '\0') {
            char script[ULOC_SCRIPT_CAPACITY] = {};
            UErrorCode scriptStatus = U_ZERO_ERROR;
            uloc_getScript(canonical.c_str(), script, sizeof script, &scriptStatus);
            char languageCode[ULOC_LANG_CAPACITY] = {};
            UErrorCode languageStatus = U_ZERO_ERROR;
            uloc_getLanguage(canonical.c_str(), languageCode, sizeof languageCode, &languageStatus);
            if (U_SUCCESS(languageStatus)) {
                canonical = languageCode;
                if (U_SUCCESS(scriptStatus) && script[0] != '\0')
                    canonical += std::string("_") + script;
                canonical += std::string("_") + likelyCountry;
            }
        }
    }
    return canonical;
}

std::uint16_t languageIdOf(std::string_view posixLocale) {
    std::string id = icuLocaleOf(posixLocale);
    std::uint32_t lcid = uloc_getLCID(id.c_str());
    // Languages written in several scripts (sr_RS, uz_UZ) give a script-neutral
    // identifier (sub-language 0x1F); Windows names the script the country uses.
    if (((lcid >> 10) & 0x3F) == 0x1F) {
        char likely[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        uloc_addLikelySubtags(id.c_str(), likely, sizeof likely, &status);
        if (U_SUCCESS(status) && uloc_getLCID(likely) != 0)
            lcid = uloc_getLCID(likely);
    }
    // The language identifier is the low word of the locale identifier; 0 means
    // ICU knows no Windows identifier for this locale.
    std::uint16_t languageId = static_cast<std::uint16_t>(lcid & 0xFFFF);
    return languageId == 0 ? englishUs : languageId;
}

std::uint16_t userLanguageId() {
    return languageIdOf(userMessageLocale());
}

} // namespace sievegate
