#include "engine/probe/peertext.h"

#include "engine/platform/textconversion.h"

#include <unicode/uchar.h>

#include <cstdio>

namespace sievegate {

namespace {

constexpr std::string_view ellipsis = "\u2026";
constexpr std::string_view c1Mark = "\uFFFD";

// The length of the UTF-8 sequence that starts with lead (valid text assumed).
std::size_t sequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

void appendCodePoint(std::string& out, char32_t code) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

// The code point of the UTF-8 sequence of the given length at the start of
// sequence (valid text assumed).
char32_t decodeSequence(std::string_view sequence, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    switch (length) {
    case 1:
        return byte(0);
    case 2:
        return char32_t(byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
        return char32_t(byte(0) & 0x0F) << 12 | char32_t(byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
        return char32_t(byte(0) & 0x07) << 18 | char32_t(byte(1) & 0x3F) << 12 |
               char32_t(byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

// Invisible characters that change how text around them shows: the direction
// controls and marks, joiners, the byte-order mark, the soft hyphen and the
// rest of the format characters.
bool isFormatCharacter(char32_t code) {
    return u_charType(static_cast<UChar32>(code)) == U_FORMAT_CHAR;
}

// "<U+202E>": says which character came without doing what it does.
std::string formatMark(char32_t code) {
    char mark[16];
    const int length = std::snprintf(mark, sizeof mark, "<U+%04X>", static_cast<unsigned>(code));
    return std::string(mark, static_cast<std::size_t>(length));
}

// The first bytes of text that can hold maxChars + 1 characters, ending on a
// character's start when text is UTF-8: no more needs decoding to tell whether
// the text is cut, and a page-sized text is not decoded whole for 512 characters.
std::string_view enoughBytes(std::string_view text) {
    std::size_t most = 4 * (peerTextMaxChars + 1);
    if (text.size() <= most)
        return text;
    while (most > 0 && (static_cast<unsigned char>(text[most]) & 0xC0) == 0x80)
        --most;
    return text.substr(0, most);
}

} // namespace

std::string safePeerText(std::string_view bytes) {
    std::string_view text = enoughBytes(bytes);
    std::string decoded;
    if (!isValidUtf8(text)) {
        // A single-byte code page: a character per byte.
        text = bytes.substr(0, peerTextMaxChars + 1);
        if (!convertToUtf8(text, "windows-1252", decoded))
            decoded = latin1ToUtf8(text);
        text = decoded;
    }
    // Every mark is ASCII or a single character, so a mark's width in
    // characters is its width in bytes or one. The text is cut between marks,
    // never inside one.
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t chars = 0; // characters in out
    std::size_t cutAt = 0; // out's size at the last mark ending within maxChars - 1 characters
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = sequenceLength(lead);
        std::size_t width = 1;
        if (lead < 0x20)
            appendCodePoint(out, 0x2400 + lead);
        else if (lead == 0x7F)
            appendCodePoint(out, 0x2421);
        else if (lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0)
            out += c1Mark;
        else if (const char32_t code = decodeSequence(text.substr(at), length);
                 lead >= 0x80 && isFormatCharacter(code)) {
            const std::string mark = formatMark(code);
            out += mark;
            width = mark.size();
        } else
            out += text.substr(at, length);
        at += length;
        chars += width;
        if (chars <= peerTextMaxChars - 1)
            cutAt = out.size();
        if (chars > peerTextMaxChars) {
            out.resize(cutAt);
            out += ellipsis;
            return out;
        }
    }
    return out;
}

} // namespace sievegate
