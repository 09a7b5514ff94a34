#include "engine/probe/peertext.h"

#include "engine/platform/textconversion.h"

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
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t chars = 0;
    std::size_t cutAt = 0; // out's size after maxChars - 1 characters
    for (std::size_t at = 0; at < text.size();) {
        if (chars == peerTextMaxChars - 1)
            cutAt = out.size();
        if (chars == peerTextMaxChars) {
            out.resize(cutAt);
            out += ellipsis;
            return out;
        }
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = sequenceLength(lead);
        if (lead < 0x20)
            appendCodePoint(out, 0x2400 + lead);
        else if (lead == 0x7F)
            appendCodePoint(out, 0x2421);
        else if (lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0)
            out += c1Mark;
        else
            out += text.substr(at, length);
        at += length;
        ++chars;
    }
    return out;
}

} // namespace sievegate
