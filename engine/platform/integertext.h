#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sievegate {

// Reads text as a 32-bit signed integer the way the settings file and the probe's
// port field expect: leading blanks skipped, an optional sign, decimal digits or a
// hexadecimal number behind "$" or "0x" (either case). Anything else - no digits,
// trailing characters including blanks, a decimal value outside 32 bits, a
// hexadecimal value outside 32 bits unsigned - gives nullopt. Hexadecimal values
// wrap into the signed range ("$FFFFFFFF" is -1).
std::optional<std::int32_t> parseIntegerText(std::string_view text);

} // namespace sievegate
