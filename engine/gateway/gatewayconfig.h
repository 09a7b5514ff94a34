#pragma once

#include "engine/gateway/addressrange.h"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sievegate {

enum class RotationMode {
    Request, // each request or tunnel to the next upstream
    Every,   // every requestsPerUpstream requests to the next
    Session, // sticky per session key of the client's user name
};

// Everything the gateway's fronts and pool go by.
struct GatewayConfig {
    std::vector<boost::asio::ip::tcp::endpoint> httpListen;
    std::vector<boost::asio::ip::tcp::endpoint> socksListen;
    // Set: clients must give this user name (or it followed by "-" and parts)
    // and password.
    std::optional<std::string> authUser;
    std::string authPassword;
    // Not empty: only clients from these ranges.
    std::vector<AddressRange> allow;

    RotationMode rotation = RotationMode::Request;
    unsigned requestsPerUpstream = 1;
    std::chrono::milliseconds sessionTtl{10 * 60 * 1000};

    unsigned maxTries = 3;
    unsigned maxErrors = 3;
    // The first bench; each further one in a row doubles it, up to benchLimit.
    std::chrono::milliseconds benchTime{30 * 1000};
    std::chrono::milliseconds benchLimit{60 * 60 * 1000};

    // Ports CONNECT (and SOCKS) may reach; 443 unless told otherwise.
    std::vector<std::uint16_t> connectPorts{443};
    std::size_t maxConnections = 4096;

    // Connecting to an upstream, and each wait of its handshake.
    std::chrono::milliseconds connectTimeout{5000};
    // Each wait for an upstream's answer, and the whole of a client's head.
    std::chrono::milliseconds readTimeout{15000};
    std::chrono::milliseconds headTimeout{10000};
    // A tunnel with no byte either way for this long is closed.
    std::chrono::milliseconds idleTimeout{5 * 60 * 1000};
};

} // namespace sievegate
