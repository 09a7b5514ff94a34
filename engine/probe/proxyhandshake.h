#pragma once

#include "engine/probe/responsereader.h"
#include "engine/probe/timedstream.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace sievegate {

// The exchanges that open a tunnel through a proxy already connected on stream,
// shared by the probe and the gateway. Each gives "" when the tunnel is open,
// else the probe's failure message. Every wait is bounded by the stream's limits.

// SOCKS 4 or 4A: sends request (socks4Request or socks4aRequest) and reads the
// eight bytes of the answer.
boost::asio::awaitable<std::string> socks4Handshake(TimedStream& stream, std::string request);

// SOCKS 5: the greeting offering user name and password when username is not
// empty (else no authentication), the RFC 1929 exchange, then the connect
// request for host and port and its whole reply.
boost::asio::awaitable<std::string> socks5Handshake(TimedStream& stream, std::string_view host,
                                                    bool ipv6Literal, std::uint16_t port,
                                                    std::string_view username,
                                                    std::string_view password);

// One CONNECT exchange with an HTTP proxy: sends request (connectRequest) and
// reads the head of the answer into reader. On "" the caller reads reader's
// status: the tunnel is open for a 2xx.
boost::asio::awaitable<std::string> connectExchange(TimedStream& stream, ResponseReader& reader,
                                                    const std::string& request);

} // namespace sievegate
