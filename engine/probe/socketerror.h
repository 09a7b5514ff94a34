#pragma once

#include <string>

namespace sievegate {

// Windows Sockets number of a system error number (errno), so that messages read
// the same on every system; an errno with no counterpart is returned unchanged.
int winsockErrorNumber(int systemError);

// The Windows Sockets number for a host name that cannot be resolved.
inline constexpr int hostNotFoundError = 11001;

// "Socket Error # <number>" CR LF and the text of the number (nothing after the
// line break for a number without a text).
std::string socketErrorMessage(int winsockError);

} // namespace sievegate
