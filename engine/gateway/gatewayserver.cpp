/*
 * Owns the listening sockets and turns each accepted connection into a coroutine of its own. The
 * constructor binds every listener, start() launches one accept loop per listener, and stop()
 * closes the acceptors, which ends the loops but not the connections. All loops share the m_open
 * count, which enforces the connection cap and feeds the status page; it needs no lock as long as
 * one thread runs the io_context. The coroutines use this object and its m_context by reference,
 * so the server must outlive them.
 */
#include "engine/gateway/gatewayserver.h"

#include "engine/gateway/frontmessages.h"
#include "engine/gateway/frontrules.h"
#include "engine/gateway/httpfront.h"
#include "engine/gateway/socksfront.h"
#include "engine/judge/requestheadreader.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <nlohmann/json.hpp>

namespace sievegate {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using boost::system::error_code;

// Held through unique_ptr, so its address stays put when m_listeners grows; accept() keeps a
// reference to it for as long as it runs.
struct GatewayServer::Listener {
    Listener(net::io_context& context, Front front) : acceptor(context), front(front) {}
    tcp::acceptor acceptor;
    Front front;
};

namespace {

// Uses the throwing overloads, so a failure at any step leaves through the constructor. The
// options must be set between open and bind to have an effect on the bind.
void bindListener(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    if (endpoint.address().is_v6())
        acceptor.set_option(net::ip::v6_only(true));
    acceptor.bind(endpoint);
    acceptor.listen(net::socket_base::max_listen_connections);
}

} // namespace

// The members are built in the order the class declares them: m_pool takes m_config, and m_context
// refers to both, so that order must stay.
GatewayServer::GatewayServer(net::io_context& context, GatewayConfig config,
                             std::optional<tcp::endpoint> statusListen)
    : m_io(context), m_config(std::move(config)),
      m_pool(m_config), m_context{m_config, m_pool, {}, {}} {
    auto add = [&](const tcp::endpoint& endpoint, Front front) {
        auto listener = std::make_unique<Listener>(m_io, front);
        bindListener(listener->acceptor, endpoint);
        // The bound address is recorded, not the configured one: with port 0 the system picks the
        // port, and isOwnAddress has to compare against the real one.
        m_context.ownEndpoints.push_back(listener->acceptor.local_endpoint());
        m_listeners.push_back(std::move(listener));
    };
    for (const tcp::endpoint& endpoint : m_config.httpListen)
        add(endpoint, Front::Http);
    for (const tcp::endpoint& endpoint : m_config.socksListen)
        add(endpoint, Front::Socks);
    if (statusListen)
        add(*statusListen, Front::Status);
}

// Defined here because the header only declares Listener, and destroying m_listeners needs the
// complete type.
GatewayServer::~GatewayServer() = default;

// Meant to be called once: another call would add a second accept loop to each acceptor.
void GatewayServer::start() {
    for (auto& listener : m_listeners)
        net::co_spawn(m_io, accept(*listener), net::detached);
}

void GatewayServer::stop() {
    for (auto& listener : m_listeners) {
        error_code ec;
        // Closing completes a waiting async_accept with operation_aborted, on which accept()
        // returns.
        listener->acceptor.close(ec);
    }
}

void GatewayServer::setUpstreams(std::vector<Upstream> upstreams) {
    m_pool.replace(std::move(upstreams));
}

// Asks the sockets, so a port chosen by the system shows up here. local_endpoint() throws on a
// closed acceptor, so call this, and the two getters below, before stop().
std::vector<tcp::endpoint> GatewayServer::httpEndpoints() const {
    std::vector<tcp::endpoint> endpoints;
    for (const auto& listener : m_listeners)
        if (listener->front == Front::Http)
            endpoints.push_back(listener->acceptor.local_endpoint());
    return endpoints;
}

std::vector<tcp::endpoint> GatewayServer::socksEndpoints() const {
    std::vector<tcp::endpoint> endpoints;
    for (const auto& listener : m_listeners)
        if (listener->front == Front::Socks)
            endpoints.push_back(listener->acceptor.local_endpoint());
    return endpoints;
}

std::optional<tcp::endpoint> GatewayServer::statusEndpoint() const {
    for (const auto& listener : m_listeners)
        if (listener->front == Front::Status)
            return listener->acceptor.local_endpoint();
    return std::nullopt;
}

net::awaitable<void> GatewayServer::accept(Listener& listener) {
    for (;;) {
        error_code ec;
        tcp::endpoint peer;
        tcp::socket socket = co_await listener.acceptor.async_accept(
            peer, net::redirect_error(net::use_awaitable, ec));
        // The is_open() test covers a stop() that comes after an accept has completed but before
        // this coroutine resumes; the socket just taken is then dropped.
        if (ec == net::error::operation_aborted || !listener.acceptor.is_open())
            co_return;
        if (ec)
            continue; // out of descriptors, or a connection reset before it was taken
        // Beyond the cap, and from outside --allow, a connection is closed at once.
        if (m_open >= m_config.maxConnections || !clientAllowed(m_config, peer.address()))
            continue;
        // Small writes go out without waiting to be merged. A failure is ignored, and the
        // connection is served all the same.
        socket.set_option(tcp::no_delay(true), ec);
        // Raised before the coroutine is spawned, so the cap check for the next connection already
        // includes this one.
        ++m_open;
        // Counted down once the connection's coroutine has ended, however it ended.
        net::co_spawn(m_io, serve(listener.front, std::move(socket)),
                      [this](const std::exception_ptr&) { --m_open; });
    }
}

net::awaitable<void> GatewayServer::serve(Front front, tcp::socket socket) {
    switch (front) {
    case Front::Http:
        co_await serveHttpClient(std::move(socket), m_context);
        break;
    case Front::Socks:
        co_await serveSocksClient(std::move(socket), m_context);
        break;
    case Front::Status:
        co_await serveStatus(std::move(socket));
        break;
    }
}

// Answers any method and any path with the status; the head is read to its end first, and only
// HEAD changes the answer.
net::awaitable<void> GatewayServer::serveStatus(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    RequestHeadReader reader;
    // Set once and not renewed in the loop, so the limit holds for the whole head, however slowly
    // it trickles in, and for writing the answer too.
    stream.expires_after(m_config.headTimeout);
    error_code ec;
    RequestHeadReader::Outcome outcome = RequestHeadReader::Outcome::NeedMore;
    while (outcome == RequestHeadReader::Outcome::NeedMore) {
        const auto space = reader.space();
        const std::size_t got = co_await stream.async_read_some(
            net::buffer(space.data(), space.size()), net::redirect_error(net::use_awaitable, ec));
        if (ec)
            co_return;
        outcome = reader.commit(got);
    }
    std::string answer;
    if (outcome == RequestHeadReader::Outcome::Failed) {
        answer = gatewayAnswer(reader.failure(), "The request could not be read.");
    } else {
        nlohmann::json status = m_pool.status();
        // With three clients connected and this status request, m_open is 4 and the page shows 3.
        status["totals"]["open_connections"] = m_open - 1; // not this one
        const std::string body = status.dump(2) + "\n";
        answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        // HEAD still gets the Content-Length the body would have, but not the body.
        if (reader.request().method != "HEAD")
            answer += body;
    }
    co_await net::async_write(stream, net::buffer(answer),
                              net::redirect_error(net::use_awaitable, ec));
    // Ends only the sending side, so the peer reads the whole answer and then an end of stream;
    // the socket closes with stream.
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

} // namespace sievegate
