#pragma once

#include <string>
#include <string_view>

namespace sievegate {

// The Windows ANSI code page of a POSIX locale name: 1250, 1251, 1253 to 1258,
// 874, 932, 936, 949 or 950 for the languages that use them, 1252 for Western
// languages and for every other locale.
int ansiCodePageOf(std::string_view posixLocale);

// The user's ANSI code page, from the character-type locale of the environment
// (LC_ALL, LC_CTYPE, LANG: the first that is set and not empty).
int userAnsiCodePage();

// The ICU converter name of a code page number: "windows-1252", "windows-932".
std::string codePageConverterName(int codePage);

} // namespace sievegate
