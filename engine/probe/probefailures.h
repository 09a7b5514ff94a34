#pragma once

#include <boost/system/error_code.hpp>

#include <string>

namespace sievegate {

// The failure messages of the probe for the error codes its steps report.

inline constexpr const char* ConnectTimedOutMessage = "Connect timed out.";
inline constexpr const char* ReadTimedOutMessage = "Read timed out.";
inline constexpr const char* ClosedGracefullyMessage = "Connection Closed Gracefully.";
inline constexpr const char* TooLargeMessage = "Response too large.";
inline constexpr const char* NoTlsMessage = "Could not load SSL library.";
inline constexpr const char* BadChunksMessage = "Invalid chunked encoding.";
inline constexpr const char* BadLengthMessage = "Invalid Content-Length.";
inline constexpr const char* BodyCutMessage = "Connection closed before the body was complete.";

// A failed connection attempt.
std::string ConnectFailure(const boost::system::error_code& ec);
// A failed wait for incoming data, or a response that could not be read;
// statusLine is the first line of the response so far (a response that cannot
// be parsed fails with it, made safe to show).
std::string ReadFailure(const boost::system::error_code& ec, const std::string& statusLine);
// A response head that could not be read. A 2xx head (status) whose body
// framing is broken names what is wrong, not its status line.
std::string headFailure(const boost::system::error_code& ec, const std::string& statusLine,
                        unsigned status);
// The body of a 2xx response that could not be read.
std::string bodyFailure(const boost::system::error_code& ec);
// A final status outside 2xx: its status line, made safe to show.
std::string statusLineFailure(const std::string& statusLine);
// A failed send.
std::string WriteFailure(const boost::system::error_code& ec);
// A failed TLS handshake.
std::string HandshakeFailure(const boost::system::error_code& ec);

} // namespace sievegate
