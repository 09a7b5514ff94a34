/*
 * Checks parseIntegerText with a table of texts, each paired with the number it must give or with
 * nullopt where it must be refused. Leading spaces, a sign and a $ or 0x prefix for hexadecimal
 * are taken; a tab or a trailing character is refused.
 */
#include "engine/platform/integertext.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct IntegerCase {
    std::string text;
    std::optional<std::int32_t> expected;
};

TEST(IntegerText, ConvertsLikeTheSettingsFileAndPortField) {
    // Hexadecimal may fill all 32 bits and wraps to the signed value, so $FFFFFFFF is -1, while
    // decimal 2147483648 is already one too many.
    const IntegerCase cases[] = {
        {"3000", 3000},
        {"  42", 42},
        {"-1", -1},
        {"+7", 7},
        {"0", 0},
        {"$1F4", 500},
        {"0x1F4", 500},
        {"0X1f4", 500},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"500ms", std::nullopt},
        {"42 ", std::nullopt},
        {"4 2", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"abc", std::nullopt},
        {"\t42", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sievegate::parseIntegerText(c.text), c.expected) << '"' << c.text << '"';
}

} // namespace
