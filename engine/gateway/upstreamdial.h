#pragma once

#include "engine/gateway/gatewayconfig.h"
#include "engine/gateway/upstream.h"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <cstdint>
#include <string>

namespace sievegate {

// Where a client wants to go.
struct DialTarget {
    std::string host; // an IPv6 literal without brackets
    bool ipv6Literal = false;
    std::uint16_t port = 0;
};

// Tunnel: a connection that reaches target (CONNECT or SOCKS). Forward: a
// plain HTTP request goes next; an HTTP upstream then only needs connecting,
// since it takes the request in absolute form.
enum class DialPurpose { Tunnel, Forward };

// Connects stream to upstream and opens the way to target, within the
// config's connect and read time-outs. "" when stream is ready, else the
// failure message (never the upstream's credentials).
boost::asio::awaitable<std::string> dialUpstream(boost::beast::tcp_stream& stream,
                                                 const Upstream& upstream, const DialTarget& target,
                                                 DialPurpose purpose, const GatewayConfig& config);

} // namespace sievegate
