/*
 * Accepts connections on the first io_context and hands each to a context picked in turn, where a
 * coroutine serves it until the close. A session does a TLS handshake if one is configured, then
 * loops: read a head, build the answer in memory, log, write, and drop the head from the reader.
 * The open-connection counter rises in the accept loop and falls when a session is destroyed.
 * Listeners are bound at construction, but nothing is accepted until run(), which lasts until
 * stop().
 */
#include "engine/judge/judgeserver.h"

#include "engine/judge/judgeanswer.h"
#include "engine/judge/requestheadreader.h"
#include "engine/probe/peertext.h"
#include "engine/probe/timedstream.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <openssl/ssl.h>

#include <array>
#include <stdexcept>
#include <thread>

namespace sievegate {

namespace net = boost::asio;
namespace beast = boost::beast;
using net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Makes co_await store its result in ec, success included, instead of throwing, so ec has to be
// checked before the next operation overwrites it.
auto token(boost::system::error_code& ec) {
    return net::redirect_error(net::use_awaitable, ec);
}

std::unique_ptr<net::ssl::context> makeTlsContext(const JudgeServerOptions& options) {
    if (options.certificateFile.empty() && options.keyFile.empty())
        return nullptr;
    if (options.certificateFile.empty() || options.keyFile.empty())
        throw std::runtime_error("TLS needs both a certificate and a key");
    auto tls = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
    tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                     net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                     net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
    SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
    auto fail = [](const std::string& what, const boost::system::error_code& ec) {
        return std::runtime_error(what + ": " + ec.message());
    };
    boost::system::error_code ec;
    tls->use_certificate_chain_file(options.certificateFile, ec);
    if (ec)
        throw fail("cannot use the certificate " + options.certificateFile, ec);
    tls->use_private_key_file(options.keyFile, net::ssl::context::pem, ec);
    if (ec)
        throw fail("cannot use the key " + options.keyFile, ec);
    if (SSL_CTX_check_private_key(tls->native_handle()) != 1)
        throw std::runtime_error("the key " + options.keyFile + " does not match the certificate " +
                                 options.certificateFile);
    return tls;
}

} // namespace

struct JudgeServer::Listener {
    explicit Listener(net::io_context& context) : acceptor(context) {}
    tcp::acceptor acceptor;
};

// One connection, from accept to close.
class JudgeServer::Session {
public:
    Session(JudgeServer& server, tcp::socket socket, const tcp::endpoint& peer)
        : m_server(server), m_options(server.m_options), m_tcp(std::move(socket)), m_timed(m_tcp),
          m_address(peerAddressText(peer.address())), m_port(peer.port()) {}

    // Takes back the count the accept loop added, however the session ends: normally, by an
    // exception, or by its context being destroyed while it is suspended.
    ~Session() { --m_server.m_open; }

    net::awaitable<void> run() {
        if (!m_server.m_tls) {
            co_await serve(m_timed);
            co_return;
        }
        net::ssl::stream<TimedStream&> stream(m_timed, *m_server.m_tls);
        boost::system::error_code ec;
        m_timed.setHandshake(true);
        m_timed.setDeadline(Clock::now() + m_options.headTimeout);
        co_await stream.async_handshake(net::ssl::stream_base::server, token(ec));
        m_timed.setHandshake(false);
        if (!ec)
            co_await serve(stream);
    }

private:
    // Runs over the plain or the TLS stream alike. Deadlines go to m_timed in both cases, because
    // the TLS stream reads and writes through it.
    template <class Stream> net::awaitable<void> serve(Stream& stream) {
        boost::system::error_code ec;
        bool first = true;
        for (;;) {
            // Bytes of the next request may have come with the last one. Reading the socket first
            // could wait for a peer that has sent all it has and waits for the answer.
            RequestHeadReader::Outcome outcome = m_reader.resume();
            // Idle until the next head starts, then the whole head has its own
            // deadline, however its bytes are spread.
            bool started = m_reader.started() || first;
            // With the default times, a kept connection whose next head starts 12 s into the wait
            // has until 22 s for the whole head. The first head gets no idle time and starts on
            // headTimeout at once.
            auto deadline =
                Clock::now() + (started ? m_options.headTimeout : m_options.idleTimeout);
            while (outcome == RequestHeadReader::Outcome::NeedMore) {
                m_timed.setDeadline(deadline);
                const std::span<char> space = m_reader.space();
                const std::size_t count = co_await stream.async_read_some(
                    net::buffer(space.data(), space.size()), token(ec));
                if (ec)
                    co_return; // gone, or out of time: nothing to answer
                outcome = m_reader.commit(count);
                if (!started && m_reader.started()) {
                    started = true;
                    deadline = Clock::now() + m_options.headTimeout;
                }
            }
            first = false;

            m_answer.clear();
            unsigned status = 200;
            bool keepAlive = false;
            if (outcome == RequestHeadReader::Outcome::Failed) {
                status = m_reader.failure();
                // keepAlive stays false: after a failed head there is no telling where the next
                // request would begin.
                writeErrorAnswer(m_answer, status, false);
            } else {
                const JudgeRequest& request = m_reader.request();
                keepAlive = request.keepAlive;
                if (isJudgedMethod(request.method)) {
                    writeJudgeAnswer(m_answer, request, m_address, m_port, keepAlive);
                } else {
                    // The head was well formed and the reader refuses bodies here, so the next
                    // request starts right after it and the connection can go on.
                    status = 405;
                    writeErrorAnswer(m_answer, status, keepAlive);
                }
            }
            if (m_options.log)
                log(status);

            m_timed.setDeadline(Clock::now() + m_options.writeTimeout);
            co_await net::async_write(stream, net::buffer(m_answer), token(ec));
            if (ec)
                co_return;
            if (!keepAlive) {
                co_await finish(stream);
                co_return;
            }
            // Only now, since request, used for the answer and the log, refers into the reader.
            // Pipelined bytes move to the front for the next resume().
            m_reader.consume();
        }
    }

    // Closes after a last answer so that the peer reads it: TLS says goodbye,
    // and what the peer still sends is read and dropped for a moment, since
    // closing with unread bytes would reset the connection and could destroy
    // the answer before the peer has it.
    template <class Stream> net::awaitable<void> finish(Stream& stream) {
        constexpr auto linger = std::chrono::seconds(1);
        constexpr std::size_t lingerBytes = 64 * 1024;
        boost::system::error_code ec;
        m_timed.setDeadline(Clock::now() + linger);
        if constexpr (!std::is_same_v<Stream, TimedStream>)
            co_await stream.async_shutdown(token(ec));
        // Ends only the sending side, so reading can go on. It also sets ec anew, so a failed TLS
        // goodbye does not skip the draining below.
        m_tcp.socket().shutdown(tcp::socket::shutdown_send, ec);
        std::array<char, 4096> scrap;
        // Reads below TLS, as the bytes are thrown away undecrypted. Ends at the peer's close, at
        // an error, or once 64 KiB are dropped.
        for (std::size_t dropped = 0; dropped < lingerBytes && !ec;)
            dropped += co_await m_timed.async_read_some(net::buffer(scrap), token(ec));
    }

    void log(unsigned status) const {
        std::string line = m_address.find(':') == std::string::npos
                               ? m_address + ":" + std::to_string(m_port)
                               : "[" + m_address + "]:" + std::to_string(m_port);
        const JudgeRequest& request = m_reader.request();
        line += ' ';
        line += request.method.empty() ? std::string("-") : safePeerText(request.method);
        line += ' ' + std::to_string(request.target.size()) + ' ' + std::to_string(status);
        if (m_options.logHeaders) {
            for (const auto& [name, value] : request.headers)
                line += " | " + safePeerText(name) + ": " + safePeerText(value);
        }
        m_options.log(line);
    }

    JudgeServer& m_server;
    const JudgeServerOptions& m_options;
    beast::tcp_stream m_tcp;
    TimedStream m_timed;
    std::string m_address;
    std::uint16_t m_port;
    RequestHeadReader m_reader;
    std::string m_answer;
};

JudgeServer::JudgeServer(JudgeServerOptions options) : m_options(std::move(options)) {
    // nextContext() divides by the number of contexts and run() uses the first, so there has to be
    // at least one.
    if (m_options.threads == 0)
        m_options.threads = 1;
    if (m_options.maxConnections == 0)
        m_options.maxConnections = 1;
    m_tls = makeTlsContext(m_options);
    // One thread runs each context, so the steps of a session never overlap and need no lock.
    for (unsigned i = 0; i < m_options.threads; ++i)
        m_contexts.push_back(std::make_unique<net::io_context>(1));
    for (const tcp::endpoint& endpoint : m_options.listen) {
        auto listener = std::make_unique<Listener>(*m_contexts.front());
        tcp::acceptor& acceptor = listener->acceptor;
        acceptor.open(endpoint.protocol());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        if (endpoint.address().is_v6())
            acceptor.set_option(net::ip::v6_only(true));
        acceptor.bind(endpoint);
        acceptor.listen(net::socket_base::max_listen_connections);
        m_listeners.push_back(std::move(listener));
    }
    // Started only once all are bound: a bind that fails throws before any loop refers to a
    // listener.
    for (auto& listener : m_listeners)
        startAccepting(*listener);
}

// run() has to have returned by now, since the contexts are destroyed here. The acceptors go
// before the context they belong to.
JudgeServer::~JudgeServer() {
    stop();
    m_listeners.clear();
    // Sessions still open end with their contexts, each before the next goes.
    for (auto& context : m_contexts)
        context.reset();
}

std::vector<tcp::endpoint> JudgeServer::localEndpoints() const {
    std::vector<tcp::endpoint> endpoints;
    for (const auto& listener : m_listeners)
        endpoints.push_back(listener->acceptor.local_endpoint());
    return endpoints;
}

// Goes round the contexts: with three, 0, 1, 2, 0. Relaxed order is enough because the counter
// guards no other data.
net::io_context& JudgeServer::nextContext() {
    return *m_contexts[m_nextContext.fetch_add(1, std::memory_order_relaxed) % m_contexts.size()];
}

void JudgeServer::startAccepting(Listener& listener) {
    // The lambda captures nothing and takes references as parameters: the coroutine frame keeps
    // parameters, while captures would die with the lambda when startAccepting() returns.
    auto loop = [](JudgeServer& server, Listener& listener) -> net::awaitable<void> {
        boost::system::error_code ec;
        for (;;) {
            net::io_context& context = server.nextContext();
            tcp::socket socket = co_await listener.acceptor.async_accept(context, token(ec));
            if (ec) {
                if (ec == net::error::operation_aborted || server.m_stopped)
                    co_return;
                // Out of descriptors, or a connection that failed before it
                // was taken: try again in a moment, without spinning.
                net::steady_timer pause(listener.acceptor.get_executor(),
                                        std::chrono::milliseconds(50));
                co_await pause.async_wait(token(ec));
                continue;
            }
            // All accept loops run on the first context's one thread, so nothing raises m_open
            // between this test and the increment, and the limit holds. Sessions on other threads
            // can only lower it.
            if (server.m_open.load() >= server.m_options.maxConnections) {
                socket.close(ec);
                continue;
            }
            const tcp::endpoint peer = socket.remote_endpoint(ec);
            if (ec)
                continue;
            socket.set_option(tcp::no_delay(true), ec);
            ++server.m_open;
            net::co_spawn(context, runSession(server, std::move(socket), peer), net::detached);
        }
    };
    net::co_spawn(*m_contexts.front(), loop(*this, listener), net::detached);
}

// Takes socket and peer by value so that they live in the coroutine frame after the accept loop
// has moved on.
net::awaitable<void> JudgeServer::runSession(JudgeServer& server, tcp::socket socket,
                                             tcp::endpoint peer) {
    Session session(server, std::move(socket), peer);
    co_await session.run();
}

void JudgeServer::run() {
    if (m_stopped)
        return;
    // Without a guard, a context that has no connection yet would run out of work and its thread
    // would end.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    for (auto& context : m_contexts)
        guards.push_back(net::make_work_guard(*context));
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < m_contexts.size(); ++i)
        threads.emplace_back([context = m_contexts[i].get()] { context->run(); });
    m_contexts.front()->run();
    // The first context has ended, so the others must too, or the joins below would wait forever.
    for (auto& context : m_contexts)
        context->stop();
    for (std::thread& thread : threads)
        thread.join();
}

// Does not wait for the threads; run() does that by joining them.
void JudgeServer::stop() {
    m_stopped = true;
    for (auto& context : m_contexts) {
        if (context)
            context->stop();
    }
}

} // namespace sievegate
