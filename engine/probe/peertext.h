#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sievegate {

// Text a peer chose, such as a status line, made fit to show in a row, a
// terminal or a saved file:
// - valid UTF-8 stays as it is; other bytes are read as windows-1252, as the
//   web reads a page without a character set;
// - control characters become visible marks that no terminal obeys: C0 and DEL
//   their Control Pictures (ESC shows as U+241B), so the mark still says which
//   byte came; C1 controls, which have no pictures, U+FFFD;
// - invisible format characters, such as the direction controls that can turn
//   a row's text around, zero-width spaces and joiners, the byte-order mark and
//   the soft hyphen, become their code point as "<U+202E>";
// - a text longer than maxChars characters, a "<U+…>" mark counting as the
//   characters it shows, keeps whole marks up to maxChars - 1 characters and
//   ends in "…".
std::string safePeerText(std::string_view bytes);

inline constexpr std::size_t peerTextMaxChars = 512;

} // namespace sievegate
