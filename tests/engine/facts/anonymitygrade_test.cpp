/*
 * Checks how much a proxy gives away, by comparing what a judge saw through the proxy with what it
 * saw directly. The direct answer is first turned into a baseline holding the user's own address;
 * each proxied answer is then graded against it, giving a level and the names of the headers that
 * decided it. Without a baseline the level stays unknown. The names of the levels are checked for
 * reading back as the same level.
 */
#include "engine/facts/anonymitygrade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sievegate {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The user is 127.0.0.1; a direct request carries Host and User-Agent, and the
// judge's own front end adds X-Request-Id to every request.
const JudgeAnswer directAnswer{
    "127.0.0.1", Headers{{"Host", "j"}, {"User-Agent", "u"}, {"X-Request-Id", "1"}}, true};

TEST(AnonymityGradeTest, GradesAgainstTheDirectView) {
    // value() throws when there is no baseline, which ends the test before any case runs against
    // nothing.
    const JudgeBaseline baseline = baselineOf(directAnswer).value();
    struct Case {
        const char* name;
        JudgeAnswer proxied;
        Anonymity level;
        std::vector<std::string> deciding;
    };
    const std::vector<Case> cases = {
        {"nothing added",
         {"127.0.0.7", Headers{{"Host", "j"}, {"User-Agent", "u"}}, true},
         Anonymity::Elite,
         {}},
        {"front end's own header is no proxy's",
         {"127.0.0.7", Headers{{"X-Request-Id", "127.0.0.1"}}, true},
         Anonymity::Elite,
         {}},
        {"Via only",
         {"127.0.0.7", Headers{{"Host", "j"}, {"Via", "1.1 tinyproxy"}}, true},
         Anonymity::Anonymous,
         {"Via"}},
        {"several revealing headers, names as sent",
         {"127.0.0.7", Headers{{"via", "1.1 x"}, {"X-FORWARDED-FOR", "unknown"}, {"Cookie", "c"}},
          true},
         Anonymity::Anonymous,
         {"via", "X-FORWARDED-FOR"}},
        {"forwarding header with the user's address",
         {"127.0.0.7", Headers{{"Via", "1.1 squid"}, {"X-Forwarded-For", "127.0.0.1"}}, true},
         Anonymity::Transparent,
         {"X-Forwarded-For"}},
        {"the address inside a list and a Forwarded element",
         {"127.0.0.7",
          Headers{{"X-Forwarded-For", "10.1.1.1, 127.0.0.1:5555"},
                  {"Forwarded", "for=\"127.0.0.1\";proto=http"}},
          true},
         Anonymity::Transparent,
         {"X-Forwarded-For", "Forwarded"}},
        {"an address that only starts like the user's",
         {"127.0.0.7", Headers{{"X-Forwarded-For", "127.0.0.10"}}, true},
         Anonymity::Anonymous,
         {"X-Forwarded-For"}},
        {"the user's address in a header of any name",
         {"127.0.0.7", Headers{{"X-Whatever", "127.0.0.1"}}, true},
         Anonymity::Transparent,
         {"X-Whatever"}},
        {"exit address is the user's",
         {"127.0.0.1", Headers{{"Host", "j"}}, true},
         Anonymity::Transparent,
         {}},
        {"exit address is the user's, mapped form",
         {"::ffff:127.0.0.1", {}, false},
         Anonymity::Transparent,
         {}},
        {"address alone, another one: can't tell",
         {"127.0.0.7", {}, false},
         Anonymity::Unknown,
         {}},
        {"echo service list with the user's address",
         {"127.0.0.7", Headers{{"X-Forwarded-For", "127.0.0.1"}}, false},
         Anonymity::Transparent,
         {"X-Forwarded-For"}},
    };
    for (const Case& c : cases) {
        AnonymityGrade grade = gradeAnonymity(c.proxied, &baseline);
        EXPECT_EQ(grade.level, c.level) << c.name;
        // The order counts too: deciding headers come in the order they were sent, spelt as they
        // were sent. The list is empty when the exit address alone decides.
        EXPECT_EQ(grade.decidingHeaders, c.deciding) << c.name;
    }
}

TEST(AnonymityGradeTest, WithoutABaselineNothingIsGraded) {
    // The direct fetch failed: even a proxy that passes on an address that
    // happens to be in the list is not called transparent.
    const JudgeAnswer proxied{"127.0.0.1", Headers{{"X-Forwarded-For", "127.0.0.1"}}, true};
    // Null stands for a missing baseline; with one, this same answer would be Transparent.
    EXPECT_EQ(gradeAnonymity(proxied, nullptr).level, Anonymity::Unknown);

    // A direct answer that gives no usable address or no headers is no baseline.
    EXPECT_FALSE(baselineOf(JudgeAnswer{"unknown", {}, true}));
    EXPECT_FALSE(baselineOf(JudgeAnswer{"127.0.0.1", {}, false}));
    // The baseline keeps the address in canonical form, without brackets and port, so that it can
    // match an address written another way.
    EXPECT_EQ(baselineOf(JudgeAnswer{"[::1]:80", Headers{{"Host", "x"}}, true})->ownAddress, "::1");
}

TEST(AnonymityGradeTest, LevelNames) {
    // Every level must survive the way to its name and back, so a level whose name is not read
    // back fails here.
    for (Anonymity level :
         {Anonymity::Unknown, Anonymity::Transparent, Anonymity::Anonymous, Anonymity::Elite})
        EXPECT_EQ(anonymityNamed(anonymityName(level)), level);
    // Names are read without regard to case, and a text that is no level's name gives no value
    // rather than Unknown.
    EXPECT_EQ(anonymityNamed("ELITE"), Anonymity::Elite);
    EXPECT_FALSE(anonymityNamed("high"));
    EXPECT_FALSE(anonymityNamed(""));
}

} // namespace
} // namespace sievegate
