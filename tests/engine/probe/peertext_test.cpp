#include "engine/probe/peertext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sievegate {
namespace {

std::string repeatedText(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(SafePeerTextTest, DecodesMarksControlsAndCuts) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"plain", "HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found"},
        {"empty", "", ""},
        {"UTF-8 kept", "HTTP/1.1 200 \xC3\xA9\xE2\x82\xAC", "HTTP/1.1 200 \u00e9\u20ac"},
        {"not UTF-8: windows-1252", "caf\xE9 \x80 \x93x\x94", "caf\u00e9 \u20ac \u201cx\u201d"},
        {"ANSI escape sequence", "\x1b[31mred\x1b[0m", "\u241b[31mred\u241b[0m"},
        {"every C0 byte and DEL", std::string("\0\t\n\r\x1f\x7f", 6),
         "\u2400\u2409\u240a\u240d\u241f\u2421"},
        {"C1 control in UTF-8",
         "a\xC2\x9B"
         "1m\xC2\x85z\xC2\xA0",
         "a\uFFFD1m\uFFFDz\u00a0"},
        {"512 characters stay", repeatedText("a", 512), repeatedText("a", 512)},
        {"513 characters are cut", repeatedText("a", 513), repeatedText("a", 511) + "\u2026"},
        {"cut counts characters, not bytes", repeatedText("\xE2\x82\xAC", 600),
         repeatedText("\u20ac", 511) + "\u2026"},
        {"cut of windows-1252", repeatedText("\xE9", 600), repeatedText("\u00e9", 511) + "\u2026"},
        {"marks count as one character", repeatedText("\x1b", 600),
         repeatedText("\u241b", 511) + "\u2026"},
        {"page-sized text, bad byte far beyond the cut", repeatedText("b", 1 << 20) + "\xFF",
         repeatedText("b", 511) + "\u2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safePeerText(c.bytes), c.text) << c.what;
}

} // namespace
} // namespace sievegate
