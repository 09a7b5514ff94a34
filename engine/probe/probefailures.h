#pragma once

#include <boost/system/error_code.hpp>

#include <string>

namespace sievegate {

// The failure messages of the probe for the error codes its steps report.

inline constexpr const char* connectTimedOutMessage = "Connect timed out.";
inline constexpr const char* readTimedOutMessage = "Read timed out.";
inline constexpr const char* closedGracefullyMessage = "Connection Closed Gracefully.";
inline constexpr const char* tooLargeMessage = "Response too large.";
inline constexpr const char* noTlsMessage = "Could not load SSL library.";
inline constexpr const char* badChunksMessage = "Invalid chunked encoding.";
inline constexpr const char* badLengthMessage = "Invalid Content-Length.";
inline constexpr const char* bodyCutMessage = "Connection closed before the body was complete.";

// A failed connection attempt.
std::string connectFailure(const boost::system::error_code& ec);
// A failed wait for incoming data, or a response that could not be read;
// statusLine is the first line of the response so far (a response that cannot
// be parsed fails with it, made safe to show).
std::string readFailure(const boost::system::error_code& ec, const std::string& statusLine);
// A response head that could not be read. A 2xx head (status) whose body
// framing is broken names what is wrong, not its status line.
std::string headFailure(const boost::system::error_code& ec, const std::string& statusLine,
                        unsigned status);
// The body of a 2xx response that could not be read.
std::string bodyFailure(const boost::system::error_code& ec);
// A final status outside 2xx: its status line, made safe to show.
std::string statusLineFailure(const std::string& statusLine);
// A failed send.
std::string writeFailure(const boost::system::error_code& ec);
// A failed TLS handshake.
std::string handshakeFailure(const boost::system::error_code& ec);

} // namespace sievegate
