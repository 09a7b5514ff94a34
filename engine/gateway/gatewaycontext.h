#pragma once

#include "engine/gateway/gatewayconfig.h"
#include "engine/gateway/upstreampool.h"

#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <string>
#include <vector>

namespace sievegate {

// What every client connection of one gateway shares.
struct GatewayContext {
    const GatewayConfig& config;
    UpstreamPool& pool;
    // The bound addresses of every listener, the status one too.
    std::vector<boost::asio::ip::tcp::endpoint> ownEndpoints;
    // One line per failed request when set.
    std::function<void(const std::string&)> log;
};

} // namespace sievegate
