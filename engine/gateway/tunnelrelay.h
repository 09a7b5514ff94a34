#pragma once

#include "engine/gateway/upstreampool.h"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <chrono>

namespace sievegate {

// Copies bytes both ways between a client and an upstream until both sides
// have finished sending or either fails, and counts them on the slot. An end
// of data from one side is passed on as a half close to the other. When
// neither side sent a byte for idleTimeout, both are closed.
boost::asio::awaitable<void> relayTunnel(boost::beast::tcp_stream& client,
                                         boost::beast::tcp_stream& upstream, UpstreamSlot& slot,
                                         std::chrono::milliseconds idleTimeout);

} // namespace sievegate
