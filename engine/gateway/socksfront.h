#pragma once

#include "engine/gateway/gatewaycontext.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace sievegate {

// Serves one client of the SOCKS 5 front: the method offer, RFC 1929
// credentials when --auth is set or the client offers them, one CONNECT
// request (all within the head time-out), then the tunnel through an upstream.
boost::asio::awaitable<void> serveSocksClient(boost::asio::ip::tcp::socket socket,
                                              GatewayContext& gateway);

} // namespace sievegate
