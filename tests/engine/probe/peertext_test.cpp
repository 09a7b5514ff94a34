/*
 * Checks how text received from a peer is made fit to show. Bytes that are not valid UTF-8 are
 * read as windows-1252, control characters become visible symbols or the replacement character,
 * and invisible or direction-changing characters become marks such as <U+202E>. The result is then
 * held to 512 characters, counted after the marks are written out.
 */
#include "engine/probe/peertext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sievegate {
namespace {

// Takes a piece of text and not a single char, so that characters of several bytes can be repeated
// whole.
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
    // Text that is too long keeps at most 511 characters, and the ellipsis is the last one. A mark
    // such as <U+202E> takes eight characters and is never split: after 504 letters it ends
    // exactly at 512 and stays, while after 505 it would reach 513 and gives way to the ellipsis.
    // In a run of marks, 63 take 504 characters; a 64th would leave no room for the ellipsis. The
    // string of C0 bytes is given its length because it starts with a NUL.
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
        {"direction controls", "\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee",
         "<U+202A>a<U+202B>b<U+202C>c<U+202D>d<U+202E>e"},
        {"direction isolates and marks", "\u2066\u2067\u2068\u2069\u200E\u200F\u061C",
         "<U+2066><U+2067><U+2068><U+2069><U+200E><U+200F><U+061C>"},
        {"zero-width and invisible operators", "\u200B\u200C\u200D\u2060\u2061\u2062\u2063\u2064",
         "<U+200B><U+200C><U+200D><U+2060><U+2061><U+2062><U+2063><U+2064>"},
        {"byte-order mark, soft hyphen, Mongolian vowel separator", "\uFEFFx\u00ADy\u180E",
         "<U+FEFF>x<U+00AD>y<U+180E>"},
        {"format character beyond the BMP", "tag\U000E0001", "tag<U+E0001>"},
        {"soft hyphen in windows-1252", "caf\xE9\xAD", "caf\u00e9<U+00AD>"},
        {"spaces and dashes kept, Arabic number sign marked", "\u200A\u2010\u00A0\u0600x",
         "\u200A\u2010\u00A0<U+0600>x"},
        {"512 characters stay", repeatedText("a", 512), repeatedText("a", 512)},
        {"513 characters are cut", repeatedText("a", 513), repeatedText("a", 511) + "\u2026"},
        {"cut counts characters, not bytes", repeatedText("\xE2\x82\xAC", 600),
         repeatedText("\u20ac", 511) + "\u2026"},
        {"cut of windows-1252", repeatedText("\xE9", 600), repeatedText("\u00e9", 511) + "\u2026"},
        {"marks count as one character", repeatedText("\x1b", 600),
         repeatedText("\u241b", 511) + "\u2026"},
        {"mark counts as the characters it shows", repeatedText("a", 504) + "\u202E",
         repeatedText("a", 504) + "<U+202E>"},
        {"mark that would pass the cut is left out", repeatedText("a", 505) + "\u202E",
         repeatedText("a", 505) + "\u2026"},
        {"mark ending at the cut is kept", repeatedText("a", 503) + "\u202E" + "bb",
         repeatedText("a", 503) + "<U+202E>\u2026"},
        {"many marks are cut between marks", repeatedText("\u202E", 600),
         repeatedText("<U+202E>", 63) + "\u2026"},
        {"page-sized text, bad byte far beyond the cut", repeatedText("b", 1 << 20) + "\xFF",
         repeatedText("b", 511) + "\u2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safePeerText(c.bytes), c.text) << c.what;
}

} // namespace
} // namespace sievegate
