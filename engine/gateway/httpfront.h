#pragma once

#include "engine/gateway/gatewaycontext.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace sievegate {

// Serves one client of the HTTP front: one request head (at most 16 KiB,
// within the head time-out), then either a CONNECT tunnel or one plain request
// in absolute form passed on through an upstream; the connection closes after
// the answer.
boost::asio::awaitable<void> serveHttpClient(boost::asio::ip::tcp::socket socket,
                                             GatewayContext& gateway);

} // namespace sievegate
