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
// - a text longer than maxChars characters keeps its first maxChars - 1 and
//   ends in "…".
std::string safePeerText(std::string_view bytes);

inline constexpr std::size_t peerTextMaxChars = 512;

} // namespace sievegate
