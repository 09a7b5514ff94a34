#include "engine/platform/textdecoder.h"

#include "engine/platform/ansicodepage.h"
#include "engine/platform/textconversion.h"

#include <algorithm>

namespace sievegate {

namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

// Where the next piece of a text may end: the length of the longest piece of
// rest, at most about decodePieceSize bytes long, after which the converter
// starts afresh without changing the result. rest is longer than
// decodePieceSize; a piece is never empty.
using PieceEnd = std::size_t (*)(std::string_view rest);

// UTF-16: an even length that does not part a surrogate pair.
template <bool bigEndian> std::size_t utf16PieceEnd(std::string_view rest) {
    std::size_t end = decodePieceSize & ~std::size_t(1);
    const auto high = static_cast<unsigned char>(rest[end - (bigEndian ? 2 : 1)]);
    if (high >= 0xD8 && high <= 0xDB) // a lead surrogate: its trail goes with it
        end += 2;
    return end;
}

// UTF-8: before a byte that starts a character, so a sequence, whole or cut off,
// stays in one piece.
std::size_t utf8PieceEnd(std::string_view rest) {
    std::size_t end = decodePieceSize;
    while (end < rest.size() && (static_cast<unsigned char>(rest[end]) & 0xC0) == 0x80)
        ++end;
    return end;
}

// A single-byte code page: anywhere.
std::size_t singleBytePieceEnd(std::string_view) {
    return decodePieceSize;
}

// The double-byte ANSI code pages (932, 936, 949, 950): after a byte below 0x40,
// which is never part of a two-byte character there. A text without one is
// taken whole.
std::size_t doubleBytePieceEnd(std::string_view rest) {
    std::size_t end = decodePieceSize;
    while (end < rest.size() && static_cast<unsigned char>(rest[end - 1]) >= 0x40)
        ++end;
    return end;
}

// Converts bytes into UTF-8 a piece at a time: converting a large text at once
// takes room for three bytes out per byte in, which would then stay with the text
// (a list file of 100 MB in UTF-16 took 400 MB to decode). bytes is emptied on
// the way, before the text is cut to its size.
std::string convert(std::string& bytes, std::size_t start, const char* encodingName,
                    PieceEnd pieceEnd) {
    std::string out;
    std::string piece;
    std::string_view rest = std::string_view(bytes).substr(start);
    out.reserve(rest.size());
    while (!rest.empty()) {
        const std::size_t length = rest.size() > decodePieceSize ? pieceEnd(rest) : rest.size();
        if (!convertToUtf8(rest.substr(0, length), encodingName, piece))
            throw TextDecodeError(std::string("The encoding ") + encodingName +
                                  " is not available.");
        out += piece;
        rest.remove_prefix(std::min(length, rest.size()));
    }
    std::string().swap(bytes);
    if (out.capacity() - out.size() > out.size() / 8)
        out.shrink_to_fit();
    return out;
}

PieceEnd ansiPieceEnd(int codePage) {
    const bool doubleByte =
        codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
    return doubleByte ? doubleBytePieceEnd : singleBytePieceEnd;
}

} // namespace

std::string decodeText(std::string bytes) {
    std::string out;
    if (decodeTextStrictUtf8(bytes, out))
        return out;
    const int codePage = userAnsiCodePage();
    return convert(bytes, 0, codePageConverterName(codePage).c_str(), ansiPieceEnd(codePage));
}

bool decodeTextStrictUtf8(std::string& bytes, std::string& out) {
    // A byte-order mark decides, and the marked encoding is taken as given:
    // bytes that do not decode become substitution characters rather than an
    // error, since reading the text in another encoding would not help.
    const std::string_view text = bytes;
    if (text.starts_with(utf8Mark)) {
        if (isValidUtf8(text.substr(utf8Mark.size()))) {
            // The common case keeps its buffer: the mark is cut off in place.
            bytes.erase(0, utf8Mark.size());
            out = std::move(bytes);
        } else {
            out = convert(bytes, utf8Mark.size(), "UTF-8", utf8PieceEnd);
        }
        return true;
    }
    if (text.starts_with("\xFF\xFE")) {
        out = convert(bytes, 2, "UTF-16LE", utf16PieceEnd<false>);
        return true;
    }
    if (text.starts_with("\xFE\xFF")) {
        out = convert(bytes, 2, "UTF-16BE", utf16PieceEnd<true>);
        return true;
    }
    if (!isValidUtf8(text))
        return false;
    out = std::move(bytes);
    return true;
}

bool decodeUtf8Text(std::string& bytes) {
    if (std::string_view(bytes).starts_with(utf8Mark))
        bytes.erase(0, utf8Mark.size());
    return isValidUtf8(bytes);
}

} // namespace sievegate
