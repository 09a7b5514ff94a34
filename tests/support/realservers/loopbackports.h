#pragma once

#include <cstdint>

namespace sievegate::testsupport {

// A TCP port on 127.0.0.1 (or ::1) that was free a moment ago: bound to port 0,
// read back and released. Another process may take it before the server that it
// is meant for binds it, so callers check with listensOn() and retry.
std::uint16_t freeLoopbackPort(bool ipv6 = false);

// Whether process pid holds a listening TCP socket on port (IPv4 or IPv6 table),
// found through /proc/net/tcp* and the process's descriptors. This tells our own
// server apart from another program that happens to listen on the same port.
bool listensOn(int pid, std::uint16_t port, bool ipv6 = false);

} // namespace sievegate::testsupport
