#pragma once

#include "engine/list/proxylist.h"
#include "engine/platform/fileio.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

// A list file that cannot be read or written; the message names the file, for
// example: Cannot open file "/x/y.txt". No such file or directory
using ListFileError = FileError;

// The rows of a decoded list text (UTF-8): every line through the normaliser,
// in order, as "Not Checked" rows of no list yet (ProxyList::appendRows numbers
// them). Needs no list, so it may run on any thread.
std::vector<ProxyRow> listTextRows(std::string text);

// The rows of a list file, read and decoded as loadListFile does. Throws
// ListFileError.
std::vector<ProxyRow> readListFileRows(const std::string& fileName);

// Appends the rows of a decoded list text (UTF-8): every line through the
// normaliser, in one batch. Returns the number of rows added.
std::size_t appendListText(ProxyList& list, std::string text);

// Loads a list file: every line through the normaliser, appended to list in one
// batch. Returns the number of rows added. Throws ListFileError; then nothing is added.
std::size_t loadListFile(ProxyList& list, const std::string& fileName);

// The text as one CSV field: quoted when it holds the separator, a double quote,
// CR or LF; inner double quotes doubled. A text that begins with "=", "+", "-",
// "@", tab or CR gets a leading "'", so that no spreadsheet runs it as a formula.
std::string csvField(std::string_view text, char separator);
// The same field, appended to out.
void appendCsvField(std::string& out, std::string_view text, char separator);

// One line of the saved form: caption, status text and error as CSV fields,
// then CR LF; appended to out.
void appendSavedLine(std::string& out, const ProxyEntry& entry, RowStatus status,
                     std::string_view error);

// The saved form of the whole list: one CSV line per row, CR LF after each,
// UTF-8 without byte-order mark.
std::string savedListText(const ProxyList& list);

// Writes the saved form to fileName through FileReplacement, so a failed save
// leaves the previous file intact. Throws ListFileError.
void saveListFile(const ProxyList& list, const std::string& fileName);

} // namespace sievegate
