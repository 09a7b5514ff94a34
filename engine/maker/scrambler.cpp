/*
 * Turns text into hexadecimal digits and back by XORing its bytes with a running 16-bit state.
 * Both directions advance that state by the scrambled byte, which the reader has before it knows
 * the plain one, so equal seeds lead both through the same states.
 */
#include "engine/maker/scrambler.h"

#include <optional>

namespace sievegate {

namespace {

// Odd multiplier and addend: the state sequence runs through all 65536 values.
constexpr std::uint16_t multiplier = 0x6D4B;
constexpr std::uint16_t addend = 0x3A95;

// The sum is computed as int and peaks at (65535 + 255) * 27979 + 14997, about 1.84 billion, which
// fits in 32 bits; the cast keeps the low 16.
std::uint16_t nextState(std::uint16_t state, unsigned char scrambled) {
    return static_cast<std::uint16_t>((state + scrambled) * multiplier + addend);
}

std::optional<unsigned> hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

} // namespace

std::string scrambleText(std::string_view text, std::uint16_t seed) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(text.size() * 2);
    std::uint16_t state = seed;
    for (char c : text) {
        // With seed 0x5A3C, 'h' (0x68) becomes 0x68 ^ 0x5A = 0x32, written "32".
        const auto scrambled =
            static_cast<unsigned char>(static_cast<unsigned char>(c) ^ (state >> 8));
        hex += digits[scrambled >> 4];
        hex += digits[scrambled & 0xF];
        state = nextState(state, scrambled);
    }
    return hex;
}

std::string unscrambleText(std::string_view hexText, std::uint16_t seed) {
    std::string text;
    text.reserve(hexText.size() / 2);
    std::uint16_t state = seed;
    for (std::size_t i = 0; i + 1 < hexText.size(); i += 2) {
        const auto high = hexDigit(hexText[i]);
        const auto low = hexDigit(hexText[i + 1]);
        // A bad pair also discards the bytes decoded before it.
        if (!high || !low)
            return {};
        const auto scrambled = static_cast<unsigned char>(*high << 4 | *low);
        text += static_cast<char>(scrambled ^ (state >> 8));
        state = nextState(state, scrambled);
    }
    return text;
}

} // namespace sievegate
