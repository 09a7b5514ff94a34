/*
 * Puts a FIFO, a link to /dev/zero or an oversized file where loadLanguage expects the chosen
 * language file or LanguageCodes.csv, and checks what is loaded afterwards. Each case builds its
 * own program folder around a valid German file and then swaps in the odd one. The outcome is read
 * back through languageFilePath, languageLines and translateText, which report on the last load.
 */
#include "engine/localisation/language.h"

#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <system_error>

using sievegate::testsupport::ScratchFolder;

namespace {

using namespace sievegate;
namespace fs = std::filesystem;

// Nothing at a language file's place makes the start wait or read without end.
TEST(Language, FilesThatAreNoSmallRegularFileAreNotUsed) {
    // The nine bytes of a valid line plus 1048576 more go just past 1 MiB. With the valid line in
    // front, a reader that merely stopped at the limit would still translate "Yes" to "Ja" and
    // fail the last check.
    const std::string large = "{Yes}Ja\r\n" + std::string(1 << 20, 'x');
    const std::string mapping = "1031,German.lang.txt\r\n";
    using Make = std::function<void(const ScratchFolder&, const std::string&)>;
    // ASSERT_EQ needs a function that returns void. On failure it leaves only this lambda, and the
    // case goes on.
    const Make fifo = [](const ScratchFolder& program, const std::string& name) {
        ASSERT_EQ(::mkfifo((program / name).c_str(), 0600), 0);
    };
    const Make zero = [](const ScratchFolder& program, const std::string& name) {
        fs::create_symlink("/dev/zero", program / name);
    };
    const struct {
        const char* what;
        std::string codes; // LanguageCodes.csv, when given
        Make make;         // makes the odd file in the program's folder
        const char* oddFile;
        bool raises; // EFBIG
    } cases[] = {
        {"chosen file is a FIFO", mapping, fifo, "German.lang.txt", false},
        {"chosen file links to /dev/zero", mapping, zero, "German.lang.txt", false},
        {"LanguageCodes.csv is a FIFO", "", fifo, "LanguageCodes.csv", false},
        {"LanguageCodes.csv links to /dev/zero", "", zero, "LanguageCodes.csv", false},
        {"LanguageCodes.csv larger than 1 MiB", "",
         [&](const ScratchFolder& program, const std::string& name) {
             // The mapping comes first, so a read cut off at the limit would still lead to the
             // German file and show up as a path that isn't empty.
             program.write(name, mapping + large);
         },
         "LanguageCodes.csv", false},
        {"chosen file larger than 1 MiB", mapping,
         [&](const ScratchFolder& program, const std::string& name) { program.write(name, large); },
         "German.lang.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder program;
        program.write("Languages/German.lang.txt", "{Yes}Ja\r\n");
        if (!c.codes.empty())
            program.write("Languages/LanguageCodes.csv", c.codes);
        const std::string name = std::string("Languages/") + c.oddFile;
        const std::string odd = program / name;
        // The name has to be free, as mkfifo and create_symlink fail on an existing one. Where no
        // LanguageCodes.csv was written, remove finds nothing and doesn't throw.
        fs::remove(odd);
        c.make(program, name);
        if (c.raises) {
            try {
                loadLanguage("", program.path(), 1031);
                ADD_FAILURE() << "read";
            } catch (const std::system_error& error) {
                EXPECT_EQ(error.code().value(), EFBIG);
            }
            // After the exception the path names the refused file and the list of lines exists but
            // is empty. In the other cases there is neither a path nor a list.
            EXPECT_EQ(languageFilePath(), odd);
            ASSERT_NE(languageLines(), nullptr);
            EXPECT_TRUE(languageLines()->empty());
        } else {
            EXPECT_NO_THROW(loadLanguage("", program.path(), 1031));
            EXPECT_EQ(languageFilePath(), "");
            EXPECT_EQ(languageLines(), nullptr);
        }
        EXPECT_EQ(translateText("Yes"), "Yes");
    }
}

} // namespace
