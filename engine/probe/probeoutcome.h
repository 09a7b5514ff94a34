#pragma once

#include <string>
#include <utility>

namespace sievegate {

// How one probe ended: the page that came back, or why none did.
struct ProbeOutcome {
    bool success = false;
    // success: the decoded body, which may be empty or blank. Otherwise the
    // failure message, which may hold a CR LF line break.
    std::string text;

    static ProbeOutcome page(std::string body) { return {true, std::move(body)}; }
    static ProbeOutcome failure(std::string message) { return {false, std::move(message)}; }

    bool operator==(const ProbeOutcome&) const = default;
};

} // namespace sievegate
