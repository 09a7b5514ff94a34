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

// A failed connection attempt.
std::string ConnectFailure(const boost::system::error_code& ec);
// A failed wait for incoming data, or a response that could not be read;
// statusLine is the first line of the response so far (a response that cannot
// be parsed fails with it).
std::string ReadFailure(const boost::system::error_code& ec, const std::string& statusLine);
// A failed send.
std::string WriteFailure(const boost::system::error_code& ec);
// A failed TLS handshake.
std::string HandshakeFailure(const boost::system::error_code& ec);

} // namespace sievegate
