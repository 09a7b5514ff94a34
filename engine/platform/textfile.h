#pragma once

#include <string>
#include <vector>

namespace sievegate {

// The whole text of a file as UTF-8, decoded by decodeText (byte-order mark,
// else UTF-8 when valid, else the user's ANSI code page). Throws FileError: when
// the file cannot be read, and "Cannot read file" when the system lacks the
// converter the text needs.
std::string readTextFile(const std::string& path);

// The lines of readTextFile(path), split by forEachLine. Throws as readTextFile.
std::vector<std::string> readTextLines(const std::string& path);

} // namespace sievegate
