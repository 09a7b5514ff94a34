#include "engine/run/rowoutcome.h"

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

RowOutcome evaluateProbeOutcome(const ProbeOutcome& probe) {
    if (!probe.success)
        return {RowStatus::Failed, oneLine(probe.text)};
    // The rest of such a page is whatever the peer sent: it is made safe to
    // show and save (the probe's own messages come safe already).
    if (std::string_view page = probe.text; page.starts_with(failurePrefix))
        return {RowStatus::Failed, safePeerText(oneLine(page.substr(failurePrefix.size())))};
    if (!isBlankText(probe.text))
        return {RowStatus::Success, {}};
    return {RowStatus::Failed, "Empty response."};
}

} // namespace sievegate
