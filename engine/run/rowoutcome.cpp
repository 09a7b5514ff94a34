#include "engine/run/rowoutcome.h"

#include "engine/facts/judgeanswer.h"
#include "engine/platform/blanktext.h"
#include "engine/probe/peertext.h"

#include <string_view>

namespace sievegate {

namespace {

// The Error column has always shown a page that starts with this text as a
// failure, the rest of the page its message; pages keep that rule.
constexpr std::string_view failurePrefix = "###ERROR###";

// The message as one line: each CR LF becomes a blank; a lone CR or LF stays.
std::string oneLine(std::string_view message) {
    std::string line;
    line.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
            line += ' ';
            ++i;
        } else {
            line += message[i];
        }
    }
    return line;
}

} // namespace

RowOutcome evaluateProbeOutcome(const ProbeOutcome& probe, const RowJudging& judging,
                                std::string_view entryHost) {
    if (!probe.success)
        return {RowStatus::Failed, oneLine(probe.text), std::nullopt};
    // The rest of such a page is whatever the peer sent: it is made safe to
    // show and save (the probe's own messages come safe already).
    if (std::string_view page = probe.text; page.starts_with(failurePrefix))
        return {RowStatus::Failed, safePeerText(oneLine(page.substr(failurePrefix.size()))),
                std::nullopt};
    if (isBlankText(probe.text))
        return {RowStatus::Failed, "Empty response.", std::nullopt};
    if (!judging.expectedText.empty() &&
        std::string_view(probe.text).find(judging.expectedText) == std::string_view::npos)
        return {RowStatus::Failed, std::string(expectedTextMissingMessage), std::nullopt};

    ProxyFacts facts;
    facts.timings = probe.timings;
    if (auto answer = readJudgeAnswer(probe.text)) {
        // What the judge wrote is the peer's text: only an address is kept.
        if (auto exit = canonicalAddress(answer->remoteAddress))
            facts.exitAddress = *exit;
        AnonymityGrade grade = gradeAnonymity(*answer, judging.baseline);
        facts.anonymity = grade.level;
        for (std::string& name : grade.decidingHeaders)
            facts.decidingHeaders.push_back(safePeerText(name));
    }
    if (judging.countryOf) {
        if (!facts.exitAddress.empty()) {
            facts.country = (*judging.countryOf)(facts.exitAddress);
        } else if (canonicalAddress(entryHost)) {
            facts.country = (*judging.countryOf)(entryHost);
            facts.countryOfEntry = !facts.country.empty();
        }
    }
    return {RowStatus::Success, {}, std::move(facts)};
}

} // namespace sievegate
