/*
 * Builds the user's feedback as "name=value" lines and posts such lines, reducing the server's
 * reply to yes or no.
 */
#include "engine/maker/feedbackrequest.h"

#include "engine/maker/postfields.h"
#include "engine/platform/blanktext.h"

namespace sievegate {

std::string choiceLabel(std::string_view english, std::string_view caption) {
    std::string label(english);
    if (caption != english)
        label += " (" + std::string(caption) + ")";
    return label;
}

std::vector<std::string> feedbackFields(const std::string& applicationCaption,
                                        const std::string& versionText,
                                        const std::string& feedbackText, const std::string& email) {
    // Values go in raw: formBody later splits each line at its first "=" and percent-encodes both
    // halves, so the feedback may itself hold "=" or "&".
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

boost::asio::awaitable<bool> deliverFeedback(std::string address, std::vector<std::string> fields,
                                             std::chrono::milliseconds timeout) {
    const MakerReply reply = co_await postFields(std::move(address), std::move(fields), timeout);
    // The comparison is exact apart from surrounding blanks: "ok" or "OK 1" counts as not
    // delivered.
    co_return !reply.failed && trimBlanks(reply.text) == "OK";
}

} // namespace sievegate
