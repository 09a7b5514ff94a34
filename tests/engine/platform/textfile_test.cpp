/*
 * Writes small files and checks the lines that readTextLines makes of them: the bytes are decoded
 * to UTF-8, then split at CR LF, LF or a lone CR, and the line ends are dropped. A missing file
 * throws FileError.
 */
#include "engine/platform/textfile.h"

#include "engine/platform/fileio.h"
#include "tests/support/scopedlocale.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sievegate::testsupport::ScratchFolder;

namespace sievegate {
namespace {

TEST(TextFileTest, SplitsDecodedLinesAtEveryKindOfLineEnd) {
    const ScopedLocale western("de_DE.UTF-8"); // ANSI code page 1252
    using V = std::vector<std::string>;
    // A line end closes a line and opens none after it, so four ends around one x give four lines
    // and an empty file gives none. In CR CR LF only the second CR joins the LF, which leaves an
    // empty line between.
    const struct {
        const char* what;
        std::string bytes;
        V lines;
    } cases[] = {
        {"empty file", "", V{}},
        {"CR LF", "a\r\nb\r\n", V{"a", "b"}},
        {"LF, last line without end", "a\nb", V{"a", "b"}},
        {"lone CR", "a\rb\r", V{"a", "b"}},
        {"CR before CR LF", "a\r\r\nb", V{"a", "", "b"}},
        {"LF CR is two ends", "a\n\rb", V{"a", "", "b"}},
        {"empty lines kept", "\r\n\r\nx\r\n\r\n", V{"", "", "x", ""}},
        {"only a line end", "\n", V{""}},
        {"blanks kept", " a \t\n", V{" a \t"}},
        {"UTF-8 mark", "\xEF\xBB\xBFh\xC3\xA9\nx", V{"h\xC3\xA9", "x"}},
        {"UTF-16 line ends", std::string("\xFE\xFF\0h\0\xE9\0\r\0x\0\n", 12), V{"h\xC3\xA9", "x"}},
        {"ANSI", "\xE9t\xE9\n\x80", V{"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}},
    };
    ScratchFolder folder;
    for (const auto& c : cases)
        EXPECT_EQ(readTextLines(folder.write("case.txt", c.bytes)), c.lines) << c.what;
    const std::string missing = folder / "missing.txt";
    EXPECT_THROW(readTextLines(missing), FileError);
}

} // namespace
} // namespace sievegate
