#include "engine/run/checkrun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sievegate {
namespace {

TEST(EvaluateProbeOutcomeTest, OutcomeOfAProbe) {
    struct Case {
        ProbeOutcome probe;
        RowStatus status;
        std::string error;
    };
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
        EXPECT_EQ(outcome.status, c.status) << c.probe.success << " " << c.probe.text;
        EXPECT_EQ(outcome.error, c.error) << c.probe.success << " " << c.probe.text;
    }
}

} // namespace
} // namespace sievegate
