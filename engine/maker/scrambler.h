#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sievegate {

// A reversible key stream over the UTF-8 bytes of a text, for values kept in the
// update check's store so that they don't stand there as plain text. It hides;
// it does not protect against anyone who has the program.
//
// Each byte is XORed with the high byte of a 16-bit state that starts at seed;
// the next state is (state + scrambled byte) * multiplier + addend, modulo 65536.

// The scrambled bytes as upper-case hexadecimal, two digits a byte.
std::string scrambleText(std::string_view text, std::uint16_t seed);

// The text back from scrambleText's output. Letter case of the digits is free;
// a last single digit is ignored; empty text when a pair is not two hexadecimal
// digits.
std::string unscrambleText(std::string_view hexText, std::uint16_t seed);

// The seed of the download address the update check stores.
inline constexpr std::uint16_t downloadAddressSeed = 0x5A3C;

} // namespace sievegate
