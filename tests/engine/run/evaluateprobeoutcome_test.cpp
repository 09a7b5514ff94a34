/*
 * Checks how evaluateProbeOutcome turns a finished probe into a row's status, error text and
 * facts, using hand-built outcomes and no network. Failures, blank pages and pages that start with
 * the failure marker are settled first, then the expected text is looked for, and facts are filled
 * in for rows that pass. The first two tests walk tables of inputs through these rules in turn.
 * The last one supplies a baseline, a country lookup and an entry address to see where each fact
 * comes from.
 */
#include "engine/run/checkrun.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {
namespace {

TEST(EvaluateProbeOutcomeTest, OutcomeOfAProbe) {
    struct Case {
        ProbeOutcome probe;
        RowStatus status;
        std::string error;
    };
    // Blank means nothing but spaces and control characters, so \x01 counts as blank. In failure
    // text each CR LF pair becomes one space, while a lone CR or LF stays: "c\r\n\r\nd" gives "c",
    // two spaces, "d". The marker counts only at the very start of a page, and a failure's own
    // text keeps it. Marker messages are limited to 512 characters, the ellipsis included: 600 x's
    // become 511 and the ellipsis, while exactly 512 stay whole.
    const std::vector<Case> cases = {
        {ProbeOutcome::page("<html>x</html>"), RowStatus::Success, ""},
        {ProbeOutcome::page("  x  "), RowStatus::Success, ""},
        {ProbeOutcome::page("\xC2\xA0"), RowStatus::Success, ""}, // a no-break space is no blank
        {ProbeOutcome::page(""), RowStatus::Failed, "Empty response."},
        {ProbeOutcome::page(" \r\n\t\x01 "), RowStatus::Failed, "Empty response."},
        {ProbeOutcome::failure("Read timed out."), RowStatus::Failed, "Read timed out."},
        {ProbeOutcome::failure("Socket Error # 10061\r\nConnection refused."), RowStatus::Failed,
         "Socket Error # 10061 Connection refused."},
        {ProbeOutcome::failure("a\nb\rc\r\n\r\nd\n\r"), RowStatus::Failed, "a\nb\rc  d\n\r"},
        {ProbeOutcome::failure(""), RowStatus::Failed, ""},
        {ProbeOutcome::failure(" \r\n"), RowStatus::Failed, "  "},
        // A page that starts with the failure marker reads as a failure, its
        // message the rest of the page.
        {ProbeOutcome::page("###ERROR###Read timed out.\r\nNow"), RowStatus::Failed,
         "Read timed out. Now"},
        {ProbeOutcome::page("###ERROR###"), RowStatus::Failed, ""},
        {ProbeOutcome::page(" ###ERROR###x"), RowStatus::Success, ""},
        {ProbeOutcome::failure("###ERROR###x"), RowStatus::Failed, "###ERROR###x"},
        // The rest of such a page is the peer's text: its controls become
        // visible marks and a long one is cut.
        {ProbeOutcome::page("###ERROR###\x1b[2J\x1b]0;x\a a\rb\nc\r\nd\x7f"), RowStatus::Failed,
         "\u241b[2J\u241b]0;x\u2407 a\u240db\u240ac d\u2421"},
        {ProbeOutcome::page("###ERROR###" + std::string(600, 'x')), RowStatus::Failed,
         std::string(511, 'x') + "\u2026"},
        {ProbeOutcome::page("###ERROR###" + std::string(512, 'x')), RowStatus::Failed,
         std::string(512, 'x')},
    };
    for (const Case& c : cases) {
        RowOutcome outcome = evaluateProbeOutcome(c.probe);
        // The cases have no names, so the probe's flag and text are printed to show which one
        // failed.
        EXPECT_EQ(outcome.status, c.status) << c.probe.success << " " << c.probe.text;
        EXPECT_EQ(outcome.error, c.error) << c.probe.success << " " << c.probe.text;
    }
}

TEST(EvaluateProbeOutcomeTest, ExpectedText) {
    struct Case {
        std::string page;
        std::string expected;
        RowStatus status;
        std::string error;
    };
    // The search is case-sensitive, and an empty expected text turns it off. The last case
    // contains "gone" and still fails, because the marker is handled before the search.
    const std::vector<Case> cases = {
        {"<p>Sievegate test page</p>", "Sievegate test page", RowStatus::Success, ""},
        {"<p>sievegate test page</p>", "Sievegate test page", RowStatus::Failed,
         "Expected text not found."},
        // A proxy's own answer to every request.
        {"<html>Welcome to our portal</html>", "Sievegate", RowStatus::Failed,
         "Expected text not found."},
        {"Gr\xC3\xBC\xC3\x9F Gott", "Gr\xC3\xBC\xC3\x9F", RowStatus::Success, ""},
        {"anything", "", RowStatus::Success, ""},
        // The rules before it still come first.
        {" ", "x", RowStatus::Failed, "Empty response."},
        {"###ERROR###gone", "gone", RowStatus::Failed, "gone"},
    };
    for (const Case& c : cases) {
        RowJudging judging;
        judging.expectedText = c.expected;
        RowOutcome outcome = evaluateProbeOutcome(ProbeOutcome::page(c.page), judging);
        EXPECT_EQ(outcome.status, c.status) << c.page;
        EXPECT_EQ(outcome.error, c.error) << c.page;
        // A failed row carries no facts, so callers must test the optional before reading it.
        EXPECT_EQ(outcome.facts.has_value(), c.status == RowStatus::Success) << c.page;
    }
}

TEST(EvaluateProbeOutcomeTest, FactsOfAWorkingRow) {
    // RowJudging takes the baseline and the lookup by pointer, so both must outlive the calls
    // below.
    const JudgeBaseline baseline{"127.0.0.1", {"host"}};
    // Knows both the exit (DE) and the entry (FR), so the result shows which address was used; an
    // empty string means no country.
    const std::function<std::string(std::string_view)> countryOf = [](std::string_view address) {
        return address == "127.0.0.7"   ? std::string("DE")
               : address == "127.0.0.9" ? std::string("FR")
                                        : std::string();
    };
    ProbeOutcome probe = ProbeOutcome::page(
        R"({"remote_address":"127.0.0.7","headers":[["Host","j"],["Via","1.1 \u001b[2Jx"]]})");
    probe.timings = {100, 200, 300, 400};
    RowOutcome outcome =
        evaluateProbeOutcome(probe, RowJudging{{}, &baseline, &countryOf}, "127.0.0.9");
    // An assertion that stops the test, since the lines below dereference the optional.
    ASSERT_TRUE(outcome.facts);
    EXPECT_EQ(outcome.facts->timings, probe.timings);
    EXPECT_EQ(outcome.facts->latency(), 300);
    EXPECT_EQ(outcome.facts->exitAddress, "127.0.0.7");
    EXPECT_EQ(outcome.facts->anonymity, Anonymity::Anonymous);
    // Only the header's name is reported, not its value, which here holds an escape character.
    EXPECT_EQ(outcome.facts->decidingHeaders, std::vector<std::string>{"Via"});
    EXPECT_EQ(outcome.facts->country, "DE");
    EXPECT_FALSE(outcome.facts->countryOfEntry);

    // Not a judge's page: the country is the entry's, marked as such; an entry
    // named by host name has none.
    outcome = evaluateProbeOutcome(ProbeOutcome::page("hello"),
                                   RowJudging{{}, &baseline, &countryOf}, "127.0.0.9");
    EXPECT_EQ(outcome.facts->exitAddress, "");
    EXPECT_EQ(outcome.facts->anonymity, Anonymity::Unknown);
    EXPECT_EQ(outcome.facts->country, "FR");
    EXPECT_TRUE(outcome.facts->countryOfEntry);
    outcome = evaluateProbeOutcome(ProbeOutcome::page("hello"),
                                   RowJudging{{}, &baseline, &countryOf}, "proxy.example");
    EXPECT_EQ(outcome.facts->country, "");
    EXPECT_FALSE(outcome.facts->countryOfEntry);

    // A judge's page whose address is no address leaves the exit unknown.
    outcome = evaluateProbeOutcome(ProbeOutcome::page("REMOTE_ADDR = <script>\nHTTP_VIA = x\n"),
                                   RowJudging{{}, &baseline, nullptr}, "127.0.0.9");
    EXPECT_EQ(outcome.facts->exitAddress, "");
    // The grade doesn't depend on a valid address: "<script>" is dropped, yet HTTP_VIA still makes
    // the row Anonymous.
    EXPECT_EQ(outcome.facts->anonymity, Anonymity::Anonymous);
    // With a null lookup the country stays empty, even though the entry is a numeric address.
    EXPECT_EQ(outcome.facts->country, "");
}

} // namespace
} // namespace sievegate
