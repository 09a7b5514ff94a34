// The reading of the Languages folder: a language file (lines of "{English}" and
// a translation) and LanguageCodes.csv (identifier, file name), through the
// program's own loader on real files in a scratch folder.
//
// Input: a mode byte (even: the bytes are the language file; odd: they are
// LanguageCodes.csv, and the next two bytes are the user's language identifier),
// then the file's bytes.
#include "engine/localisation/language.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz_language: %s\n", what);
    std::abort();
}

// A program folder of its own, with a Languages folder, made once per process.
const std::string& programFolder() {
    static const std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "sievegate-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            fault("no scratch folder");
        fs::create_directories(fs::path(pattern) / "Languages");
        std::ofstream(fs::path(pattern) / "Languages" / "German.lang.txt", std::ios::binary)
            << "{Confirmation}Bestätigung\r\n{Cancel}Abbrechen\r\n";
        return pattern;
    }();
    return folder;
}

void writeFile(const std::string& name, std::string_view bytes) {
    std::ofstream file(fs::path(programFolder()) / "Languages" / name,
                       std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        fault("scratch file not written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        writeFile("Fuzz.lang.txt", bytes);
        sievegate::loadLanguage("Fuzz.lang.txt", programFolder(), 1031);
        const std::vector<std::string>* lines = sievegate::languageLines();
        if (!lines)
            fault("a language file that exists was not read");
        // Every English text the file names, and one it does not. A translation
        // is the rest of some line (the first one for its text).
        std::size_t longestLine = 0;
        for (const std::string& line : *lines)
            longestLine = std::max(longestLine, line.size());
        std::size_t looked = 0;
        for (const std::string& line : *lines) {
            if (!line.starts_with('{') || line.find('}') == std::string::npos)
                continue;
            const std::string english = line.substr(1, line.find('}') - 1);
            if (sievegate::translateText(english).size() > std::max(longestLine, english.size()))
                fault("a translation longer than any line");
            if (++looked == 16)
                break;
        }
        if (sievegate::translateText("Not in any file") != "Not in any file" && lines->empty())
            fault("a translation from an empty file");
    } else {
        const std::uint16_t languageId = static_cast<std::uint16_t>(data[1] | data[2] << 8);
        writeFile("LanguageCodes.csv", bytes.substr(2));
        sievegate::loadLanguage("", programFolder(), languageId);
        const std::string& path = sievegate::languageFilePath();
        if (!path.empty() && !fs::is_regular_file(path))
            fault("a language file chosen that is not there");
        sievegate::translateText("Confirmation");
    }
    return 0;
}
