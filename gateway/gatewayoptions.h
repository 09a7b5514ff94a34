#pragma once

#include "engine/gateway/gatewayconfig.h"
#include "engine/gateway/upstreamlist.h"

#include <boost/asio/ip/tcp.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sievegate::gateway {

// What the command line of sievegate-gateway asks for.
struct GatewayOptions {
    std::string listFile;
    // A pool (sievegate-pool) instead of a list: its proxies whose last check
    // worked, with their last known facts.
    std::string poolFile;
    GatewayConfig config; // listeners, access, rotation, failures, limits
    UpstreamListOptions list;
    std::optional<boost::asio::ip::tcp::endpoint> status;
    bool log = false;
    bool help = false;
    bool version = false;
};

inline constexpr unsigned short defaultPort = 8899;

// Parses argv[1..]; throws std::invalid_argument with a message for the user,
// also for a listener outside loopback without --auth or --allow.
GatewayOptions parseGatewayOptions(const std::vector<std::string>& args);

// The --help text.
std::string gatewayUsage();

} // namespace sievegate::gateway
