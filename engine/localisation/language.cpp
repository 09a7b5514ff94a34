#include "engine/localisation/language.h"

#include "engine/info/programfolder.h"
#include "engine/info/versioninfo.h"
#include "engine/platform/blanktext.h"
#include "engine/platform/fileio.h"
#include "engine/platform/textdecoder.h"
#include "engine/platform/textlines.h"
#include "engine/platform/userlocale.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace sievegate {

namespace {

namespace fs = std::filesystem;

struct LanguageState {
    std::string folder;
    std::vector<std::string> fileList;
    std::string filePath;
    std::unique_ptr<std::vector<std::string>> lines;
};

LanguageState& state() {
    static LanguageState languages;
    return languages;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool sameAsciiText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// Says on standard error why a file of the Languages folder is not used. Only
// for what no language file should be (no regular file, too large): an ordinary
// failure stays silent, or goes up to the caller, as it always has.
void reportIgnoredFile(const FileError& error) {
    if (error.errorNumber() == notRegularFileError || error.errorNumber() == EFBIG)
        std::fprintf(stderr, "%s; the file is not used.\n", error.what());
}

// The file named in LanguageCodes.csv for the identifier; "" when none. A file
// that cannot be read counts as empty.
std::string mappedFileName(const std::string& codesFile, std::uint16_t languageId) {
    std::string text;
    try {
        text = decodeText(readSmallFile(codesFile));
    } catch (const FileError& error) {
        reportIgnoredFile(error);
        return {};
    } catch (const std::exception&) {
        return {};
    }
    const std::string wanted = std::to_string(languageId);
    std::optional<std::string> found; // the first matching line decides
    forEachLine(text, [&](std::string_view line) {
        const auto comma = line.find(',');
        if (found || comma == std::string_view::npos)
            return;
        if (trimBlanks(line.substr(0, comma)) == wanted)
            found = std::string(trimBlanks(line.substr(comma + 1)));
    });
    return found.value_or(std::string());
}

// The file's lines as UTF-8 text: a byte-order mark skipped, CR LF, LF or CR
// ending a line. False, with nothing read, for what is no regular file (a FIFO,
// a link to a device); that is told on standard error. Throws std::system_error
// naming the file when it cannot be read, EFBIG when it is larger than
// smallFileLimit.
bool readLines(const std::string& fileName, std::vector<std::string>& lines) {
    std::string text;
    try {
        text = readSmallFile(fileName);
    } catch (const FileError& error) {
        if (error.errorNumber() == notRegularFileError) {
            reportIgnoredFile(error);
            return false;
        }
        throw std::system_error(error.errorNumber(), std::generic_category(), fileName);
    }
    // Bytes that are not UTF-8 are kept as they are: the file is still used, and
    // a window that shows such a translation makes substitution characters of them.
    decodeUtf8Text(text);
    forEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return true;
}

bool isExistingFile(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error) && !fs::is_directory(path, error);
}

} // namespace

void loadLanguage(const std::string& fileName) {
    loadLanguage(fileName, programFilesFolder(programFilePath()), userLanguageId());
}

void loadLanguage(const std::string& requestedFile, const std::string& programFolder,
                  std::uint16_t userLanguageId) {
    LanguageState& s = state();
    s.folder = programFolder;
    if (s.folder.empty() || s.folder.back() != '/')
        s.folder += '/';
    s.folder += "Languages";
    s.fileList.clear();
    s.filePath.clear();
    s.lines.reset();

    std::error_code error;
    if (!fs::is_directory(s.folder, error))
        return;
    findLanguageFiles(s.folder);

    std::string fileName = requestedFile;
    if (isBlankText(fileName)) {
        const std::string codesFile = s.folder + "/LanguageCodes.csv";
        if (isExistingFile(codesFile)) {
            const std::string wanted = mappedFileName(codesFile, userLanguageId);
            for (const std::string& name : s.fileList)
                if (sameAsciiText(name, wanted)) {
                    fileName = name;
                    break;
                }
        }
    }

    // An empty name leaves the folder itself, which is no file.
    const std::string path = s.folder + "/" + fileName;
    if (fileName.empty() || !isExistingFile(path))
        return;
    s.filePath = path;
    s.lines = std::make_unique<std::vector<std::string>>();
    if (!readLines(path, *s.lines)) {
        s.filePath.clear();
        s.lines.reset();
    }
}

void findLanguageFiles(const std::string& folder) {
    constexpr std::string_view pattern = "lang.txt";
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        const std::string name = it->path().filename().string();
        if (name.size() >= pattern.size() &&
            sameAsciiText(std::string_view(name).substr(name.size() - pattern.size()), pattern))
            state().fileList.push_back(name);
    }
}

std::string translateText(std::string_view english) {
    std::string result(english);
    const LanguageState& s = state();
    if (s.filePath.empty() || !s.lines)
        return result;
    const std::string key = "{" + result + "}";
    for (const std::string& line : *s.lines) {
        if (!line.starts_with(key))
            continue;
        // The translation follows the line's first "}", which is the key's own
        // since no English text holds one.
        const std::string translation = line.substr(line.find('}') + 1);
        if (!translation.empty())
            result = translation;
        break;
    }
    return result;
}

const std::string& languageFolder() {
    return state().folder;
}

const std::vector<std::string>& languageFileList() {
    return state().fileList;
}

const std::string& languageFilePath() {
    return state().filePath;
}

const std::vector<std::string>* languageLines() {
    return state().lines.get();
}

} // namespace sievegate
