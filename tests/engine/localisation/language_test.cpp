/*
 * Checks how a language file is picked, read and used for lookups, first against small folders
 * built for one case, then against the Languages folder under SOURCE_DIR. A test fills the folder,
 * then calls loadLanguage, which leaves its outcome in state shared by the whole process. The free
 * functions languageFolder, languageFilePath, languageLines, languageFileList and translateText
 * read that state back. The next load replaces it, so the expectations belong directly after the
 * load they describe. The last tests go one step further back and set locale variables, from which
 * the language number and then the file follow.
 */
#include "engine/localisation/language.h"

#include "engine/platform/userlocale.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using sievegate::testsupport::ScratchFolder;

namespace {

using namespace sievegate;
namespace fs = std::filesystem;

// One lookup in one language file. Where no translation applies, expected repeats english, because
// translateText hands back the text it was given.
struct LookupCase {
    const char* what;
    // The whole content of the file, line ends included, since these differ between cases.
    std::string file;
    std::string english;
    std::string expected;
};

// A key matches when the line starts with "{", the exact text and "}". With
// "{License...}Lisans..." ahead of "{License}Lisans", looking up "License" passes over the first
// line and yields "Lisans". Whatever follows the first closing brace is the translation as it
// stands, so "{Info}{x}y" yields "{x}y".
TEST(Language, LooksUpTheFirstLineOfTheKey) {
    const LookupCase cases[] = {
        {"plain", "{OK}Tamam\r\n", "OK", "Tamam"},
        {"byte-order mark before the first line", "\xEF\xBB\xBF{OK}Tamam\r\n", "OK", "Tamam"},
        {"empty translation keeps English", "{OK}\r\n", "OK", "OK"},
        {"space before the brace never matches", " {OK}Tamam\r\n", "OK", "OK"},
        {"other letter case never matches", "{ok}Tamam\r\n", "OK", "OK"},
        {"first line decides, even when empty", "{Send}\r\n{Send}Senden\r\n", "Send", "Send"},
        {"first of two translations", "{Send}Gönder\r\n{Send}Senden\r\n", "Send", "Gönder"},
        {"leading space kept", "{Yes} Evet\r\n", "Yes", " Evet"},
        {"trailing space kept", "{No}Hayır \r\n", "No", "Hayır "},
        {"placeholder kept", "{About %s}%s Hakkında\n", "About %s", "%s Hakkında"},
        {"longer key is another key", "{License...}Lisans...\n{License}Lisans\n", "License",
         "Lisans"},
        {"braces inside the translation", "{Info}{x}y\n", "Info", "{x}y"},
        {"LF line ends", "{A}1\n{B}2\n", "B", "2"},
        {"CR line ends", "{A}1\r{B}2\r", "B", "2"},
        {"no final line break", "{A}1\n{B}2", "B", "2"},
        {"no entry", "{A}1\n", "B", "B"},
        {"other lines have no effect", "A}1\n# {B}2\n", "B", "B"},
    };
    for (const auto& c : cases) {
        ScratchFolder program;
        program.write("Languages/Test.lang.txt", c.file);
        // The file is named outright and no LanguageCodes.csv exists here, so the language number
        // 1033 has no influence on the result.
        loadLanguage("Test.lang.txt", program.path(), 1033);
        EXPECT_EQ(translateText(c.english), c.expected) << c.what;
    }
}

// One folder content plus the arguments of loadLanguage, with the file that must be chosen from
// them.
struct ChoiceCase {
    const char* what;
    std::map<std::string, std::string> files; // in Languages/; "" content with a "/" end: folder
    std::string fileName;                     // argument of loadLanguage
    std::uint16_t languageId;
    std::string expected; // chosen file name, "" for none
};

// A LanguageCodes.csv line is split at its comma and both fields are trimmed. The number is
// compared as text, so "01031" does not match 1031. The first matching line settles the choice
// even if its name is blank or its file is missing, and English is then kept. A name passed by the
// caller goes ahead of the mapping unless it is blank.
TEST(Language, ChoosesTheFileMappedToTheUsersLanguage) {
    // Both files hold one entry, and its translation differs from its key. The size check and the
    // "Yes" lookup below depend on this.
    const std::string german = "{Yes}Ja\r\n";
    const std::string turkish = "{Yes}Evet\r\n";
    // The UTF-16 case passes explicit lengths because its text contains zero bytes, at which a
    // plain C string would end: 2 bytes of byte-order mark and 6 characters make 14, the remaining
    // 14 characters make 28. Its digits stand in separate literals so that none is read as part of
    // the escape before it.
    const ChoiceCase cases[] = {
        {"mapped",
         {{"German.lang.txt", german}, {"LanguageCodes.csv", "1031,German.lang.txt\r\n"}},
         "",
         1031,
         "German.lang.txt"},
        {"file name compared without case",
         {{"German.lang.txt", german}, {"LanguageCodes.csv", "1031,german.LANG.TXT\r\n"}},
         "",
         1031,
         "German.lang.txt"},
        {"fields trimmed",
         {{"German.lang.txt", german}, {"LanguageCodes.csv", "\t1031 , German.lang.txt \r\n"}},
         "",
         1031,
         "German.lang.txt"},
        {"first matching line wins",
         {{"German.lang.txt", german},
          {"Turkish.lang.txt", turkish},
          {"LanguageCodes.csv", "1031,Turkish.lang.txt\r\n1031,German.lang.txt\r\n"}},
         "",
         1031,
         "Turkish.lang.txt"},
        {"first matching line decides, naming no file",
         {{"German.lang.txt", german}, {"LanguageCodes.csv", "1031, \r\n1031,German.lang.txt\r\n"}},
         "",
         1031,
         ""},
        {"identifier compared exactly",
         {{"German.lang.txt", german},
          {"LanguageCodes.csv", "01031,German.lang.txt\r\n1031x,German.lang.txt\r\n"}},
         "",
         1031,
         ""},
        {"line without comma ignored",
         {{"German.lang.txt", german},
          {"LanguageCodes.csv", "1031 German.lang.txt\r\n1055,German.lang.txt\r\n"}},
         "",
         1055,
         "German.lang.txt"},
        {"identifier not mapped",
         {{"German.lang.txt", german}, {"LanguageCodes.csv", "1031,German.lang.txt\r\n"}},
         "",
         1033,
         ""},
        {"mapped file missing",
         {{"German.lang.txt", german}, {"LanguageCodes.csv", "1031,Deutsch.lang.txt\r\n"}},
         "",
         1031,
         ""},
        {"mapped file without the lang.txt ending",
         {{"German.txt", german}, {"LanguageCodes.csv", "1031,German.txt\r\n"}},
         "",
         1031,
         ""},
        {"no LanguageCodes.csv", {{"German.lang.txt", german}}, "", 1031, ""},
        {"UTF-16 LanguageCodes.csv",
         {{"German.lang.txt", german},
          {"LanguageCodes.csv", std::string("\xFF\xFE"
                                            "1\0"
                                            "0\0"
                                            "3\0"
                                            "1\0"
                                            ",\0"
                                            "G\0",
                                            14) +
                                    std::string("e\0r\0m\0a\0n\0.\0l\0a\0n\0g\0.\0t\0x\0t\0", 28)}},
         "",
         1031,
         "German.lang.txt"},
        {"name given by the caller",
         {{"German.lang.txt", german},
          {"Turkish.lang.txt", turkish},
          {"LanguageCodes.csv", "1031,German.lang.txt\r\n"}},
         "Turkish.lang.txt",
         1031,
         "Turkish.lang.txt"},
        {"blank name follows the mapping",
         {{"German.lang.txt", german}, {"LanguageCodes.csv", "1031,German.lang.txt\r\n"}},
         "  ",
         1031,
         "German.lang.txt"},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps files of an earlier case from being chosen.
        ScratchFolder program;
        for (const auto& [name, content] : c.files)
            program.write("Languages/" + name, content);
        loadLanguage(c.fileName, program.path(), c.languageId);
        // The folder is reported even when no file in it was chosen.
        EXPECT_EQ(languageFolder(), program / "Languages") << c.what;
        // No language in use shows in three ways at once: an empty path, a null line list and
        // English texts coming back unchanged.
        if (c.expected.empty()) {
            EXPECT_EQ(languageFilePath(), "") << c.what;
            EXPECT_EQ(languageLines(), nullptr) << c.what;
            EXPECT_EQ(translateText("Yes"), "Yes") << c.what;
        } else {
            // The path carries the name as spelled on disk, not as spelled in the mapping:
            // "german.LANG.TXT" must give "German.lang.txt".
            EXPECT_EQ(languageFilePath(), program / ("Languages/" + c.expected)) << c.what;
            // Has to be an ASSERT, since the next line dereferences the pointer.
            ASSERT_NE(languageLines(), nullptr) << c.what;
            EXPECT_EQ(languageLines()->size(), 1u) << c.what;
            EXPECT_NE(translateText("Yes"), "Yes") << c.what;
        }
    }
}

// A file is listed if its name ends in "lang.txt" in any letter case. That takes in "lang.txt"
// itself and hidden files, and leaves out "notes.txt" and the ".bak" copy. The content plays no
// part, so empty files do.
TEST(Language, ListsLanguageFilesAndStartsEmptyWithoutAFolder) {
    ScratchFolder program;
    // Nothing has been written yet, so Languages does not exist. The load must accept that and
    // still report where the folder would be.
    loadLanguage("", program.path(), 1031);
    EXPECT_EQ(languageFolder(), program / "Languages");
    EXPECT_TRUE(languageFileList().empty());
    EXPECT_EQ(languageLines(), nullptr);

    program.write("Languages/German.lang.txt", "");
    program.write("Languages/TURKISH.LANG.TXT", "");
    program.write("Languages/.hidden.lang.txt", "");
    program.write("Languages/lang.txt", "");
    program.write("Languages/notes.txt", "");
    program.write("Languages/German.lang.txt.bak", "");
    // A directory whose name has the right ending must stay out of the list.
    fs::create_directories(program / "Languages/Folder.lang.txt");
    loadLanguage("", program.path(), 1031);
    // Sorted in a copy, so the test does not depend on the order in which the file system returns
    // names. The expected order is by byte value: ".", "G", "T", then "l".
    std::vector<std::string> listed = languageFileList();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{".hidden.lang.txt", "German.lang.txt",
                                                "TURKISH.LANG.TXT", "lang.txt"}));
    // The list is rebuilt, not added to, by each load.
    loadLanguage("", program.path(), 1031);
    EXPECT_EQ(languageFileList().size(), 4u);
}

// Separates two outcomes. A file that was chosen but fails while being read throws and remains the
// chosen file with no lines. A name that leads to no regular file is not chosen at all, and
// nothing is thrown.
TEST(Language, ChosenFileThatCannotBeReadRaisesAndTranslatesNothing) {
    ScratchFolder program;
    // The symbolic link below needs its parent directory to exist.
    fs::create_directories(program / "Languages");
    // /proc/self/mem opens but fails on reading its first byte, whoever reads it.
    fs::create_symlink("/proc/self/mem", program / "Languages/Unreadable.lang.txt");
    EXPECT_THROW(loadLanguage("Unreadable.lang.txt", program.path(), 1033), std::system_error);
    EXPECT_EQ(languageFilePath(), program / "Languages/Unreadable.lang.txt");
    // Not null but empty: null would mean that no file was chosen.
    ASSERT_NE(languageLines(), nullptr);
    EXPECT_TRUE(languageLines()->empty());
    EXPECT_EQ(translateText("Yes"), "Yes");

    // Names that are no file leave no language in use.
    fs::create_symlink(program / "nowhere", program / "Languages/Dangling.lang.txt");
    // This load must also clear the path that the failed load left behind.
    EXPECT_NO_THROW(loadLanguage("Dangling.lang.txt", program.path(), 1033));
    EXPECT_EQ(languageFilePath(), "");
    fs::create_directories(program / "Languages/Dir.lang.txt");
    EXPECT_NO_THROW(loadLanguage("Dir.lang.txt", program.path(), 1033));
    EXPECT_EQ(languageFilePath(), "");
}

// The shipped folder: every text the windows look up, in every language.
const std::vector<std::string> lookedUpTexts = {
    "Restart Application?",
    "Confirmation",
    "Yes",
    "No",
    "About %s",
    "OK",
    "Info",
    "Acknowledgements...",
    "How to uninstall...",
    "License...",
    "License",
    "File not found!",
    "UPDATE AVAILABLE",
    "Click to download",
    "feedback",
    "We would really appreciate your feedback.",
    "What did you like or dislike?",
    "Include my e-mail:",
    "Send",
    "I like it!",
    "I dislike it!",
    "Failure",
    "Invalid e-mail address!",
    "Success",
    "Your feedback is received.",
    "Thank you!",
    "Something went wrong. Your feedback could not be delivered.",
    "Please try again later.",
};

// Compares keys in both directions. A key in the file has to be in lookedUpTexts, and a text in
// lookedUpTexts has to be a key in the file, so adding or rewording a window text means changing
// the list and both files together.
TEST(Language, ShippedFilesTranslateEveryText) {
    for (const char* file : {"German.lang.txt", "Turkish.lang.txt"}) {
        // The source tree stands in the place of the program folder, so its Languages folder is
        // read directly.
        loadLanguage(file, SOURCE_DIR, 1033);
        ASSERT_NE(languageLines(), nullptr) << file;
        std::set<std::string> keys;
        for (const std::string& line : *languageLines()) {
            // Stops the test on a malformed line, because the key is cut out by the position of
            // "}" next.
            ASSERT_TRUE(line.starts_with("{") && line.find('}') != std::string::npos)
                << file << ": " << line;
            // For "{OK}Tamam" the brace is at 3, so 2 characters from position 1 give "OK".
            const std::string key = line.substr(1, line.find('}') - 1);
            // The first line of a key decides a lookup, so a second one would never be shown.
            EXPECT_TRUE(keys.insert(key).second) << file << ": twice: " << key;
            EXPECT_NE(std::find(lookedUpTexts.begin(), lookedUpTexts.end(), key),
                      lookedUpTexts.end())
                << file << ": no window looks up " << key;
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        }
        for (const std::string& english : lookedUpTexts) {
            // Checked on the key set, because translateText returns the English text for a missing
            // key and would hide the gap.
            EXPECT_TRUE(keys.count(english)) << file << ": missing " << english;
            const std::string translated = translateText(english);
            EXPECT_FALSE(translated.empty()) << file << ": " << english;
            // A lookup keeps a leading space, which would then show up in the window.
            EXPECT_EQ(translated.front() == ' ', false) << file << ": " << english;
        }
        // The about window's caption is a format pattern with one "%s".
        const std::string about = translateText("About %s");
        EXPECT_NE(about.find("%s"), std::string::npos) << file;
        // Searches again from one character past the first "%s". In "%s Hakkında" that is position
        // 1, and the check after it looks for any further "%" from position 2.
        EXPECT_EQ(about.find("%s", about.find("%s") + 1), std::string::npos) << file;
        EXPECT_EQ(about.find('%', about.find("%s") + 2), std::string::npos) << file;
    }
}

// Sets the locale variables for one test, restoring them after.
class LocaleEnvironment {
public:
    // A variable missing from values is unset rather than left alone, so the locale of the machine
    // running the tests cannot change a result.
    explicit LocaleEnvironment(const std::map<std::string, std::string>& values) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            // Copied into a string before the variable is changed, since the pointer from getenv
            // may not survive setenv.
            if (const char* old = std::getenv(name))
                m_old[name] = old;
            const auto it = values.find(name);
            if (it != values.end())
                ::setenv(name, it->second.c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    // A name missing from m_old was not set before and is unset again, which differs from setting
    // it to an empty value.
    ~LocaleEnvironment() {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const auto it = m_old.find(name);
            if (it != m_old.end())
                ::setenv(name, it->second.c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

private:
    // Values found at construction, holding just the variables that were set then.
    std::map<std::string, std::string> m_old;
};

// LANGUAGE, LC_ALL and LC_MESSAGES each outrank LANG, and of the list "tr:de" the first language
// counts. The low ten bits of a number name the language: 1031 is 1024 + 7 and 2055 is 2048 + 7,
// both German. A region without a number of its own leaves just that part, so de_BE gives 7.
// Without a usable locale the result is 1033, for which no file is expected.
TEST(Language, UsersLocaleChoosesTheShippedLanguage) {
    const struct {
        std::map<std::string, std::string> environment;
        std::uint16_t languageId;
        std::string file;
    } cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, 1031, "German.lang.txt"},
        {{{"LANG", "de_CH.UTF-8"}}, 2055, "German.lang.txt"},
        {{{"LANG", "de_AT.UTF-8"}}, 3079, "German.lang.txt"},
        {{{"LANG", "de_LU.UTF-8"}}, 4103, "German.lang.txt"},
        {{{"LANG", "de_LI.UTF-8"}}, 5127, "German.lang.txt"},
        {{{"LANG", "de_BE.UTF-8"}}, 7, "German.lang.txt"},
        {{{"LANG", "tr_TR.UTF-8"}}, 1055, "Turkish.lang.txt"},
        {{{"LANG", "tr_CY.UTF-8"}}, 31, "Turkish.lang.txt"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "tr_TR.UTF-8"}}, 1055, "Turkish.lang.txt"},
        {{{"LANG", "tr_TR.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}}, 1031, "German.lang.txt"},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "tr:de"}}, 1055, "Turkish.lang.txt"},
        {{{"LANG", "C"}}, 1033, ""},
        {{{"LANG", "POSIX"}}, 1033, ""},
        {{}, 1033, ""},
        {{{"LANG", "en_GB.UTF-8"}}, 2057, ""},
        {{{"LANG", "fr_FR.UTF-8"}}, 1036, ""},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so the original values are back before the next case
        // saves them again.
        const LocaleEnvironment environment(c.environment);
        // The map is ordered by name and "LANG" sorts before the other three, so the label shows
        // the value of LANG.
        const std::string label = c.environment.empty() ? "(none)" : c.environment.begin()->second;
        EXPECT_EQ(userLanguageId(), c.languageId) << label;
        loadLanguage("", SOURCE_DIR, userLanguageId());
        // An empty file name means that no path at all is expected, not the bare folder.
        const std::string expected =
            c.file.empty() ? "" : std::string(SOURCE_DIR) + "/Languages/" + c.file;
        EXPECT_EQ(languageFilePath(), expected) << label;
    }
}

// The build copies the folder beside every program, this test program included.
TEST(Language, BuildCopiesTheFolderBesideTheProgram) {
    // Must be in place before the load, which here takes the language from the environment.
    const LocaleEnvironment environment(
        std::map<std::string, std::string>{{"LANG", "tr_TR.UTF-8"}});
    // Leaves out folder and language number, so both defaults are tested: the folder beside the
    // running program and the user's language.
    loadLanguage("");
    // Compares the file name alone, as the folder depends on where the build puts the program.
    EXPECT_EQ(fs::path(languageFilePath()).filename(), "Turkish.lang.txt");
    EXPECT_EQ(translateText("Yes"), "Evet");
    EXPECT_EQ(translateText("Not in any file"), "Not in any file");
}

} // namespace
