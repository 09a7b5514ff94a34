#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sievegate {

// The user's message locale as the environment names it ("de_DE.UTF-8"): the
// first entry of LANGUAGE, else LC_ALL, LC_MESSAGES, LANG, the first that is set
// and not empty; "" when none is.
std::string userMessageLocale();

// A POSIX locale name ("de_DE.UTF-8@euro", "sr_RS@latin", "pt") as an ICU locale
// id ("de_DE", "sr_Latn_RS", "pt_BR"); "C", "POSIX" and "" count as "en_US". A
// language without a country gets the country it is most likely spoken in.
std::string icuLocaleOf(std::string_view posixLocale);

// The Windows language identifier of a POSIX locale name (de_DE -> 1031);
// 1033 (en_US) for "C", "POSIX", "" and for a locale Windows has no identifier for.
std::uint16_t languageIdOf(std::string_view posixLocale);

// The user's interface language as a Windows language identifier.
std::uint16_t userLanguageId();

} // namespace sievegate
