#pragma once

#include "engine/gateway/clientuser.h"
#include "engine/gateway/gatewayconfig.h"
#include "engine/gateway/upstreamdial.h"

#include <boost/asio/ip/tcp.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

// The rules both fronts apply before anything goes upstream.

// The client's user for a user name and password: nullopt when --auth is set
// and they don't match it. Without --auth any credentials pass; their user
// name still picks country and session.
std::optional<ClientUser> admitClient(const GatewayConfig& config, std::string_view userName,
                                      std::string_view password);

// Whether target is one of the gateway's own listening addresses (a wildcard
// listener stands for every loopback and unspecified address at its port, and
// for "localhost"): forwarding there would loop.
bool isOwnAddress(const std::vector<boost::asio::ip::tcp::endpoint>& own, const DialTarget& target);

bool connectPortAllowed(const GatewayConfig& config, std::uint16_t port);

// Whether a client may connect at all (--allow).
bool clientAllowed(const GatewayConfig& config, const boost::asio::ip::address& address);

// user name and password of a "Basic" Proxy-Authorization value; nullopt for
// any other scheme or bad Base64.
std::optional<std::pair<std::string, std::string>> basicCredentials(std::string_view value);

// host and port of an authority ("host:port", "[v6]:port"); nullopt without a
// port or for a bad one.
std::optional<DialTarget> authorityTarget(std::string_view authority);

} // namespace sievegate
