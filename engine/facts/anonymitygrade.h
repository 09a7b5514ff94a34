#pragma once

#include "engine/facts/judgeanswer.h"
#include "engine/facts/proxyfacts.h"

#include <optional>
#include <string>
#include <vector>

namespace sievegate {

// What the judge sees of the user without a proxy: learnt once per run from a
// direct fetch of the test URL.
struct JudgeBaseline {
    // The user's own address, canonical (canonicalAddress).
    std::string ownAddress;
    // The names of the headers a direct request carries (the checker's own and
    // any that the judge's front end adds to every request), lower case.
    std::vector<std::string> directHeaders;
};

// The baseline of a direct fetch's answer; nullopt when it gives no usable
// address or no headers (nothing could be graded against it).
std::optional<JudgeBaseline> baselineOf(const JudgeAnswer& direct);

struct AnonymityGrade {
    Anonymity level = Anonymity::Unknown;
    // The headers that decided it, as the judge saw their names.
    std::vector<std::string> decidingHeaders;
};

// Grades what a proxy sent to the judge against the direct baseline:
// transparent when the user's own address is the exit address or appears in a
// header the proxy added; anonymous when the proxy added a header that reveals
// a proxy (Via, X-Forwarded-For, …); elite otherwise. Unknown without a
// baseline, and when the answer lists no headers and the exit address is not
// the user's (then a proxy's headers can't be told apart from none).
AnonymityGrade gradeAnonymity(const JudgeAnswer& answer, const JudgeBaseline* baseline);

} // namespace sievegate
