#include "engine/fetch/redirecttarget.h"
#include "engine/probe/probeurl.h"

#include <gtest/gtest.h>

namespace sievegate {
namespace {

TEST(RedirectTargetTest, ResolvesEachKindOfLocationAgainstTheAddress) {
    ProbeUrl base;
    ASSERT_EQ(parseProbeUrl("http://lists.test:8080/daily/all.txt?day=1", base), UrlProblem::None);
    const struct {
        const char* location;
        const char* target;
    } cases[] = {
        {"https://other.test/list.txt", "https://other.test/list.txt"},
        {"HTTP://Other.test:81/x", "HTTP://Other.test:81/x"},
        {"ftp://other.test/x", "ftp://other.test/x"}, // refused later, by its scheme
        {"//mirror.test/x.txt", "http://mirror.test/x.txt"},
        {"/new/list.txt", "http://lists.test:8080/new/list.txt"},
        {"/new/./a/../list.txt?v=2", "http://lists.test:8080/new/list.txt?v=2"},
        {"weekly.txt", "http://lists.test:8080/daily/weekly.txt"},
        {"../weekly.txt", "http://lists.test:8080/weekly.txt"},
        {"../../../weekly.txt", "http://lists.test:8080/weekly.txt"},
        {"sub/", "http://lists.test:8080/daily/sub/"},
        {"..", "http://lists.test:8080/"},
        {"?day=2", "http://lists.test:8080/daily/all.txt?day=2"},
        {"", "http://lists.test:8080/daily/all.txt?day=1"},
        {"#part", "http://lists.test:8080/daily/all.txt?day=1"},
        {" /spaced.txt \t", "http://lists.test:8080/spaced.txt"},
        {"/list.txt#part", "http://lists.test:8080/list.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(redirectTarget(base, c.location), c.target);
    }

    // The default port stays unwritten; an https base gives its scheme to "//".
    ASSERT_EQ(parseProbeUrl("https://[::1]/a/b", base), UrlProblem::None);
    EXPECT_EQ(redirectTarget(base, "c"), "https://[::1]/a/c");
    EXPECT_EQ(redirectTarget(base, "//origin.test/"), "https://origin.test/");
}

} // namespace
} // namespace sievegate
