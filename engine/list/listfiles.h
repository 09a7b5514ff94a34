#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

class ProxyList;

// A list file that cannot be read or written; the message names the file.
class ListFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TextEncoding { Utf8, Ansi };

// Fills lines with the file's lines. A UTF-8, UTF-16 LE or UTF-16 BE byte-order
// mark overrides encoding. CR LF, LF and CR end lines. Throws ListFileError when
// the file cannot be opened or (for Utf8) is not valid UTF-8. Lines are UTF-8.
void ReadTextLines(const std::string& fileName, TextEncoding encoding,
                   std::vector<std::string>& lines);

// The reading step of loading a list: UTF-8 first, the ANSI code page when that
// fails. Throws ListFileError when the file cannot be read at all.
std::vector<std::string> ReadListFileLines(const std::string& fileName);

// Loads a list file: every line through the normaliser, appended to list in one
// batch. Returns the number of rows added. Throws ListFileError; then nothing is added.
std::size_t loadListFile(ProxyList& list, const std::string& fileName);

// The text as one CSV field: quoted when it holds the separator, a double quote,
// CR or LF; inner double quotes doubled.
std::string CsvField(std::string_view text, char separator);

// The saved form of the whole list: one CSV line per row, CR LF after each,
// UTF-8 without byte-order mark.
std::string SavedListText(const ProxyList& list);

// Writes the saved form to fileName through a temporary file beside it, renamed
// over the target, so a failed save leaves the previous file intact.
// Throws ListFileError.
void saveListFile(const ProxyList& list, const std::string& fileName);

} // namespace sievegate
