#pragma once

#include "engine/facts/proxyfacts.h"

#include <string>
#include <utility>

namespace sievegate {

// How one probe ended: the page that came back, or why none did.
struct ProbeOutcome {
    bool success = false;
    // success: the decoded body, which may be empty or blank. Otherwise the
    // failure message, which may hold a CR LF line break.
    std::string text;
    // How far the probe got, and when.
    ProbeTimings timings;

    static ProbeOutcome page(std::string body) { return {true, std::move(body), {}}; }
    static ProbeOutcome failure(std::string message) { return {false, std::move(message), {}}; }

    // Two outcomes are the same when they say the same; when each step was
    // reached differs from one probe to the next.
    bool operator==(const ProbeOutcome& other) const {
        return success == other.success && text == other.text;
    }
};

} // namespace sievegate
