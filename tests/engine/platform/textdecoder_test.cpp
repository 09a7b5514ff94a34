/*
 * Feeds byte strings to three decoders that give UTF-8 and differ in what they refuse. decodeText
 * takes whatever it gets: a byte order mark picks the encoding, else valid UTF-8 is kept, else the
 * ANSI code page of the user's locale applies, so tests that reach the code page set a
 * ScopedLocale first. decodeTextStrictUtf8 returns false where the code page would be needed.
 * decodeUtf8Text works in place and knows only the UTF-8 mark.
 */
#include "engine/platform/textdecoder.h"

#include "tests/support/scopedlocale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sievegate {
namespace {

struct DecodeCase {
    const char* what;
    // UTF-16 cases hold zero bytes and so give their length; without it the string would end at
    // the first zero.
    std::string bytes;
    std::string text;   // what decodeText gives
    bool strict = true; // whether decodeTextStrictUtf8 takes it
};

TEST(TextDecoderTest, ByteOrderMarkElseUtf8ElseTheAnsiCodePage) {
    const ScopedLocale western("de_DE.UTF-8"); // ANSI code page 1252
    // A mark settles the encoding: the bad byte FF behind a UTF-8 mark becomes U+FFFD (EF BF BD),
    // and the strict decoder still takes the text. Without a mark, bad UTF-8 turns the whole text
    // into ANSI, where E9 is C3 A9 in UTF-8 and 80 is the euro sign, and the strict decoder
    // refuses it.
    const std::vector<DecodeCase> cases = {
        {"empty", "", ""},
        {"plain ASCII", "a\r\nb", "a\r\nb"},
        {"UTF-8", "h\xC3\xA9\xF0\x9F\x98\x80", "h\xC3\xA9\xF0\x9F\x98\x80"},
        {"UTF-8 mark dropped", "\xEF\xBB\xBFh\xC3\xA9", "h\xC3\xA9"},
        {"only a UTF-8 mark", "\xEF\xBB\xBF", ""},
        {"UTF-8 mark with a bad byte",
         "\xEF\xBB\xBF"
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"UTF-16 LE mark", std::string("\xFF\xFEh\0\xE9\0\r\0\n\0", 10), "h\xC3\xA9\r\n"},
        {"UTF-16 BE mark", std::string("\xFE\xFF\0h\0\xE9", 6), "h\xC3\xA9"},
        {"UTF-16 LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6),
         "\xF0\x9F\x98\x80"},
        {"Latin-1 bytes in the ANSI code page", "\xE9t\xE9\n\x80",
         "\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC", false},
        {"UTF-16 without a mark is no UTF-16", std::string("h\0", 2), std::string("h\0", 2)},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeText(c.bytes), c.text);
        std::string bytes = c.bytes;
        // Shows that a refusal leaves the output alone, neither emptied nor half filled.
        std::string out = "untouched";
        EXPECT_EQ(decodeTextStrictUtf8(bytes, out), c.strict);
        EXPECT_EQ(out, c.strict ? c.text : "untouched");
    }
}

TEST(TextDecoderTest, StrictUtf8RejectsEveryMalformedSequence) {
    // The last two cases put the fault behind 8 and 11 ASCII bytes, so a check that skips ASCII in
    // blocks must still look at what follows the block.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"Latin-1 byte", "\xE9t\xE9\n"},
        {"overlong form", "\xC0\xAF"},
        {"overlong three-byte form", "\xE0\x80\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"cut-off sequence at the end", "abcdefgh\xC3"},
        {"stray trail byte after an ASCII run", "abcdefghijk\x80xyz"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        std::string utf8 = bytes;
        std::string out;
        EXPECT_FALSE(decodeTextStrictUtf8(utf8, out));
        EXPECT_FALSE(decodeUtf8Text(utf8));
        EXPECT_EQ(utf8, bytes); // kept as it is
    }
}

TEST(TextDecoderTest, Utf8FilesDropOnlyTheirOwnMark) {
    std::string marked = "\xEF\xBB\xBF[S]\r\nA=\xC3\x84";
    EXPECT_TRUE(decodeUtf8Text(marked));
    EXPECT_EQ(marked, "[S]\r\nA=\xC3\x84");

    // A second mark is text: it is valid UTF-8 and stays.
    std::string twice = "\xEF\xBB\xBF\xEF\xBB\xBFx";
    EXPECT_TRUE(decodeUtf8Text(twice));
    EXPECT_EQ(twice, "\xEF\xBB\xBFx");

    // The mark goes even when the call fails: C4 with no trail byte gives false, yet the text left
    // is C4 alone, ready to be read in another encoding.
    std::string markedLatin1 = "\xEF\xBB\xBF\xC4";
    EXPECT_FALSE(decodeUtf8Text(markedLatin1));
    EXPECT_EQ(markedLatin1, "\xC4");

    // The mark of another encoding is no mark to a reader of UTF-8 files.
    const std::string utf16("\xFF\xFEh\0", 4);
    std::string bytes = utf16;
    EXPECT_FALSE(decodeUtf8Text(bytes));
    EXPECT_EQ(bytes, utf16);
}

TEST(TextDecoderTest, AnsiCodePageFollowsTheUsersLanguage) {
    {
        // Neither byte string in this test is valid UTF-8, so the locale's code page has to
        // decide.
        const ScopedLocale russian("ru_RU.UTF-8");
        EXPECT_EQ(decodeText("\xCF\xF0\xEE\xEA\xF1\xE8"), "Прокси"); // 1251
    }
    {
        const ScopedLocale japanese("ja_JP.UTF-8");
        EXPECT_EQ(decodeText("\x83\x76\x83\x8D\x83\x4E\x83\x56"), "プロクシ"); // Shift-JIS
    }
}

// A large text is converted a piece at a time; a character that a piece's end
// would part is decoded as if the text were converted at once.
TEST(TextDecoderTest, LargeTextsDecodeAlikeWhereverTheirPiecesEnd) {
    // The cases are built from the decoder's own piece size, so they still meet the boundary if
    // that size changes.
    constexpr std::size_t piece = decodePieceSize;
    // Puts each unit's two bytes in the order asked for, behind the matching mark, whatever the
    // byte order of the machine.
    const auto units = [](std::u16string_view text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t unit : text) {
            const char high = char(unit >> 8), low = char(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    // The pair's lead surrogate is the last unit of the first piece.
    const std::u16string pairAtTheEnd = std::u16string(piece / 2 - 1, u'a') + u"\U0001F600b";
    // If a piece were 16 bytes, there would be 7 units of a in 14 bytes, the lead surrogate in the
    // last 2, and the trail surrogate in the next piece. The mark is not counted.
    const std::string pairText = std::string(piece / 2 - 1, 'a') + "\xF0\x9F\x98\x80" + "b";
    const std::string replacement = "\xEF\xBF\xBD";
    // With piece - 1 bytes of ASCII in front, the first byte of the next character ends one piece
    // and its second byte opens another. The cut-off E2 82 is parted that way too and must still
    // give one replacement character, not one for each piece. In the single-byte case each E9
    // grows to two bytes, so the result is twice as long as the input.
    const struct {
        const char* what;
        const char* locale;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"UTF-16 LE pair across the end", "de_DE", units(pairAtTheEnd, false), pairText},
        {"UTF-16 BE pair across the end", "de_DE", units(pairAtTheEnd, true), pairText},
        {"UTF-8 character across the end", "de_DE",
         "\xEF\xBB\xBF" + std::string(piece - 1, 'a') + "\xC3\xA9\xFF",
         std::string(piece - 1, 'a') + "\xC3\xA9" + replacement},
        {"cut-off UTF-8 sequence across the end", "de_DE",
         "\xEF\xBB\xBF" + std::string(piece - 1, 'a') + "\xE2\x82" + "b",
         std::string(piece - 1, 'a') + replacement + "b"},
        {"single-byte code page", "de_DE", std::string(piece + 3, '\xE9'),
         [&] {
             std::string text;
             for (std::size_t i = 0; i < piece + 3; ++i)
                 text += "\xC3\xA9";
             return text;
         }()},
        {"Shift-JIS character across the end", "ja_JP",
         std::string(piece - 1, '1') + "\x82\xA0" + "\n1",
         std::string(piece - 1, '1') + "\xE3\x81\x82" + "\n1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedLocale locale(c.locale);
        const std::string text = decodeText(c.bytes);
        // Compared first because a failure here prints both lengths, while the check of the
        // content prints only false.
        EXPECT_EQ(text.size(), c.text.size());
        EXPECT_TRUE(text == c.text); // no dump of a megabyte on failure
    }
}

} // namespace
} // namespace sievegate
