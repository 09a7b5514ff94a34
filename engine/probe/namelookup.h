#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sievegate {

// Looks a host name up as IPv4 on a small pool of lookup threads shared by the
// whole process, so that thousands of probes can wait for their names at once
// without a thread each (Asio's own resolver runs one thread per io_context, one
// lookup at a time). Gives nullopt when the name has no IPv4 address, and also
// when the deadline passes first: the lookup then finishes in the background and
// its result is dropped. Resumes on the calling coroutine's executor.
boost::asio::awaitable<std::optional<boost::asio::ip::address_v4>>
lookUpName(std::string name, std::optional<std::chrono::steady_clock::time_point> deadline);

// The address to connect to for host and port: an IP literal as it stands, a
// name looked up by lookUpName within deadline. nullopt when the name has no
// IPv4 address or the deadline passed first, and for a bad IPv6 literal.
boost::asio::awaitable<std::optional<boost::asio::ip::tcp::endpoint>>
lookUpEndpoint(std::string host, bool ipv6Literal, std::uint16_t port,
               std::optional<std::chrono::steady_clock::time_point> deadline);

// The most lookups that run at once.
inline constexpr std::size_t nameLookupThreads = 16;

} // namespace sievegate
