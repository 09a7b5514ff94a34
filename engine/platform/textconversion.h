#pragma once

#include <string>
#include <string_view>

namespace sievegate {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// Decodes bytes in the ICU encoding encodingName ("windows-1251", "UTF-16LE",
// "shift_jis") into UTF-8; bytes that do not decode become substitution
// characters. False, with out untouched, when ICU has no such encoding (or the
// name is empty).
bool convertToUtf8(std::string_view bytes, const char* encodingName, std::string& out);

// Each byte as the character of the same code (ISO 8859-1), in UTF-8.
std::string latin1ToUtf8(std::string_view bytes);

} // namespace sievegate
