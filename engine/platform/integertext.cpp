/*
 * Consumes blanks, sign and base prefix in that order with one index, gathers the magnitude in 64
 * bits, and applies the sign last.
 */
#include "engine/platform/integertext.h"

namespace sievegate {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<std::int32_t> parseIntegerText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;

    std::uint64_t value = 0;
    // A negative decimal may be one larger than a positive one, so "-2147483648" parses and
    // "2147483648" does not.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    for (; i < text.size(); ++i) {
        const int digit =
            hex ? hexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        // The value is at most 0xFFFFFFFF before each step, so times 16 plus 15 still fits in 64
        // bits.
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        if (value > limit)
            return std::nullopt;
    }
    auto result = static_cast<std::uint32_t>(value);
    // Negating as unsigned avoids signed overflow: 2147483648 stays 0x80000000, which converts to
    // the smallest 32-bit integer.
    if (negative)
        result = 0u - result;
    return static_cast<std::int32_t>(result);
}

} // namespace sievegate
