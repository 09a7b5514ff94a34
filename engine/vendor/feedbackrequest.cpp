/*
 * Builds the texts of a feedback message and sends them: the "name=value" strings made by
 * feedbackFields are the form that deliverFeedback posts.
 */
#include "engine/vendor/feedbackrequest.h"

#include "engine/platform/blanktext.h"
#include "engine/vendor/postfields.h"

namespace sievegate {

// Adds the caption only when it differs: "Bug" with "Fehler" gives "Bug (Fehler)".
std::string choiceLabel(std::string_view english, std::string_view caption) {
    std::string label(english);
    if (caption != english)
        label += " (" + std::string(caption) + ")";
    return label;
}

std::vector<std::string> feedbackFields(const std::string& applicationCaption,
                                        const std::string& versionText,
                                        const std::string& feedbackText, const std::string& email) {
    std::vector<std::string> fields = {
        "cmd=feedback",
        "appname=" + applicationCaption,
        "version=" + versionText,
        "feedback=" + feedbackText,
    };
    if (!email.empty())
        fields.push_back("email=" + email);
    return fields;
}

bool deliverFeedback(const std::string& address, const std::vector<std::string>& fields,
                     std::chrono::milliseconds timeout) {
    const VendorReply reply = postFields(address, fields, timeout);
    // Over https postFields accepts any status, so the body has to confirm receipt.
    return !reply.failed && trimBlanks(reply.text) == "OK";
}

} // namespace sievegate
