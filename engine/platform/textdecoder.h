#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sievegate {

// ICU has no converter for the encoding a text needs; what() names it.
class TextDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The size of the pieces a large text is converted in.
inline constexpr std::size_t decodePieceSize = std::size_t(1) << 20;

// The one decoder of the program's text files, into UTF-8:
// - a UTF-8, UTF-16 LE or UTF-16 BE byte-order mark chooses that encoding (the
//   mark is dropped; bytes that do not decode become substitution characters);
// - otherwise valid UTF-8 is taken as it is;
// - otherwise the text is in the user's ANSI code page.
// Throws TextDecodeError only when ICU lacks the converter.
// Takes the bytes by value so that a valid UTF-8 text is handed back without a
// copy: pass a large file's bytes with std::move. A text to convert is converted
// in pieces of about decodePieceSize bytes, so the memory it takes is the bytes
// and the text, not a multiple of them.
std::string decodeText(std::string bytes);

// As decodeText without the ANSI fallback: false, with out untouched, when the
// bytes have no byte-order mark and are not valid UTF-8. bytes may be moved
// from, or emptied, when the result is true.
bool decodeTextStrictUtf8(std::string& bytes, std::string& out);

// The reading of a file whose format is UTF-8 (the settings file, the language
// files): a leading UTF-8 byte-order mark is dropped and nothing is converted, so
// a mark of another encoding is no mark here. False when what is left is not
// valid UTF-8; bytes holds it all the same, for a caller that takes it as it is.
bool decodeUtf8Text(std::string& bytes);

} // namespace sievegate
