#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

// The request of the feedback dialog, without the dialog.

// The wording of a choice as the server receives it: the English text, and the
// panel's caption in brackets when a translation shows another one
// ("I dislike it! (Gefällt mir nicht!)").
std::string choiceLabel(std::string_view english, std::string_view caption);

// The field list in the order the server reads it; "email" only when the
// address is not empty.
std::vector<std::string> feedbackFields(const std::string& applicationCaption,
                                        const std::string& versionText,
                                        const std::string& feedbackText, const std::string& email);

inline constexpr std::chrono::milliseconds feedbackTimeout{3000};

// Sends the fields to address (over TLS only: the text and e-mail address are
// the user's) and tells whether the server took them: its answer, trimmed, is
// exactly "OK". A failed request counts as not delivered.
boost::asio::awaitable<bool> deliverFeedback(std::string address, std::vector<std::string> fields,
                                             std::chrono::milliseconds timeout = feedbackTimeout);

} // namespace sievegate
