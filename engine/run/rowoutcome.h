#pragma once

#include "engine/facts/anonymitygrade.h"
#include "engine/facts/proxyfacts.h"
#include "engine/list/proxylist.h"
#include "engine/probe/probeoutcome.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sievegate {

// What a row shows after its probe.
struct RowOutcome {
    RowStatus status = RowStatus::Failed;
    std::string error;
    // A working row's facts; nullopt for any other.
    std::optional<ProxyFacts> facts;
};

// What a run judges its rows' pages by, beyond the page itself.
struct RowJudging {
    // Text a page must contain (as decoded, case-sensitive); empty: any page
    // that is not blank.
    std::string_view expectedText;
    // The user's own view of the judge, when the test URL is a judge and the
    // direct fetch of it worked; null: anonymity is not graded.
    const JudgeBaseline* baseline = nullptr;
    // The ISO code of the country of a numeric address, empty when unknown;
    // null: no country database.
    const std::function<std::string(std::string_view address)>* countryOf = nullptr;
};

// The outcome rule of a row: a failed probe shows its message with each CR LF
// turned into a blank; a page that is not blank is "Success"; a blank page is
// "Failed" with "Empty response."; a page without the expected text is "Failed"
// with "Expected text not found.". A page that itself starts with "###ERROR###"
// reads as a failure whose message is the rest of the page, made safe to show
// (safePeerText: no control characters, at most 512 characters).
// A working row's facts: the probe's timings and, when the page is a judge's
// answer, the exit address and the anonymity grade; the country of the exit
// address, or else of entryHost when that is an address.
RowOutcome evaluateProbeOutcome(const ProbeOutcome& probe, const RowJudging& judging = {},
                                std::string_view entryHost = {});

// The message of a page that lacks the expected text.
inline constexpr std::string_view expectedTextMissingMessage = "Expected text not found.";

} // namespace sievegate
