#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

// Translations of the secondary windows' texts, from plain-text files in the
// folder "Languages" of the program's read-only files (beside the program in the
// build tree, /usr/share/sievegate/Languages installed: info/programfolder.h).
//
// A language file ("German.lang.txt") holds one entry per line: "{English}" and the
// translation up to the end of the line, taken verbatim. "LanguageCodes.csv" maps
// Windows language identifiers to file names: "1031,German.lang.txt".
//
// At start, once, on the main thread (before any other thread exists):
//   loadLanguage("");
// Then, from any window on the main thread:
//   setWindowTitle(QString::fromStdString(translateText("Confirmation")));
// The state is written only by loadLanguage and read without a lock afterwards.

// Chooses and reads the language file: fileName when it is not blank, else the
// file that "LanguageCodes.csv" names for the user's interface language
// (userLanguageId()). The folder is programFilesFolder() of the running program
// + "Languages".
// Throws std::system_error when the chosen file exists but cannot be read, or
// holds more than smallFileLimit bytes (fileio.h); then languageFilePath() is set
// and languageLines() is empty. A chosen name that leads to no regular file (a
// FIFO, a link to a device) is not read and leaves no language in use, which is
// told on standard error; nothing ever waits on such a file.
void loadLanguage(const std::string& fileName);

// The same with the folder of the read-only files and the user's language
// identifier given.
void loadLanguage(const std::string& fileName, const std::string& programFolder,
                  std::uint16_t userLanguageId);

// Appends the names (without folder) of the files in Folder that match
// "*lang.txt" (letter case ignored, as on the system the files come from) to
// languageFileList(), in the order the file system lists them. Directories are
// skipped; a folder that cannot be listed adds nothing.
void findLanguageFiles(const std::string& folder);

// The translation of English in the language file in use, or English itself when
// no file is in use, the file has no line for it, or the first line for it has
// an empty translation.
std::string translateText(std::string_view english);

// Full path of the Languages folder, without a trailing "/".
const std::string& languageFolder();
// Names of the language files found at start; empty, never absent, without a folder.
const std::vector<std::string>& languageFileList();
// Full path of the language file in use; empty when none is.
const std::string& languageFilePath();
// The lines of the file in use; nullptr when no file was chosen.
const std::vector<std::string>* languageLines();

} // namespace sievegate
