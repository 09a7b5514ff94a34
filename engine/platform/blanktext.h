#pragma once

#include <algorithm>
#include <string_view>

namespace sievegate {

// "Blank" throughout the program: a byte of code 32 or below (space, tab, line
// ends and the other control characters), as the list, settings and language
// files have always treated them.
constexpr bool isBlankByte(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// True for an empty text or one of blanks only.
constexpr bool isBlankText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isBlankByte);
}

constexpr std::string_view trimBlanksLeft(std::string_view text) {
    while (!text.empty() && isBlankByte(text.front()))
        text.remove_prefix(1);
    return text;
}

constexpr std::string_view trimBlanksRight(std::string_view text) {
    while (!text.empty() && isBlankByte(text.back()))
        text.remove_suffix(1);
    return text;
}

constexpr std::string_view trimBlanks(std::string_view text) {
    return trimBlanksRight(trimBlanksLeft(text));
}

} // namespace sievegate
