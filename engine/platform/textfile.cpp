/*
 * Reads a file whole, decodes it to UTF-8 and, on request, splits the text into lines, turning a
 * decoding failure into a FileError that names the path.
 */
#include "engine/platform/textfile.h"

#include "engine/platform/fileio.h"
#include "engine/platform/textdecoder.h"
#include "engine/platform/textlines.h"

namespace sievegate {

std::string readTextFile(const std::string& path) {
    try {
        return decodeText(readWholeFile(path));
    } catch (const TextDecodeError& error) {
        throw FileError("Cannot read file \"" + path + "\". " + error.what());
    }
}

std::vector<std::string> readTextLines(const std::string& path) {
    std::vector<std::string> lines;
    // The views point into the temporary text, which lives until forEachLine returns, so each line
    // is copied here.
    forEachLine(readTextFile(path), [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

} // namespace sievegate
