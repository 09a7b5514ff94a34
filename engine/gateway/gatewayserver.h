#pragma once

#include "engine/gateway/gatewayconfig.h"
#include "engine/gateway/gatewaycontext.h"
#include "engine/gateway/upstream.h"
#include "engine/gateway/upstreampool.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sievegate {

// The rotating gateway: an HTTP front and a SOCKS 5 front over one pool of
// upstream proxies, and a status page, all on one io_context (the caller's;
// one thread runs it). Every listener is bound by the constructor.
class GatewayServer {
public:
    // Binds config's listeners and statusListen when set; throws
    // std::system_error with the reason.
    GatewayServer(boost::asio::io_context& context, GatewayConfig config,
                  std::optional<boost::asio::ip::tcp::endpoint> statusListen = std::nullopt);
    ~GatewayServer();
    GatewayServer(const GatewayServer&) = delete;
    GatewayServer& operator=(const GatewayServer&) = delete;

    // Starts accepting; runs as long as the io_context does.
    void start();
    // Stops accepting; connections under way finish on their own.
    void stop();

    // Replaces the upstreams; open tunnels keep theirs. On the io_context's
    // thread only (post to it from elsewhere).
    void setUpstreams(std::vector<Upstream> upstreams);

    std::vector<boost::asio::ip::tcp::endpoint> httpEndpoints() const;
    std::vector<boost::asio::ip::tcp::endpoint> socksEndpoints() const;
    std::optional<boost::asio::ip::tcp::endpoint> statusEndpoint() const;

    // On the io_context's thread only.
    const UpstreamPool& pool() const { return m_pool; }
    std::size_t openConnections() const { return m_open; }

    // One line per request that failed.
    void setLog(std::function<void(const std::string&)> log) { m_context.log = std::move(log); }

private:
    enum class Front { Http, Socks, Status };
    struct Listener;

    boost::asio::awaitable<void> accept(Listener& listener);
    boost::asio::awaitable<void> serve(Front front, boost::asio::ip::tcp::socket socket);
    boost::asio::awaitable<void> serveStatus(boost::asio::ip::tcp::socket socket);

    boost::asio::io_context& m_io;
    const GatewayConfig m_config;
    UpstreamPool m_pool;
    GatewayContext m_context;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::size_t m_open = 0;
};

} // namespace sievegate
