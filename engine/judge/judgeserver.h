#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
namespace ssl {
class context;
}
} // namespace boost::asio

namespace sievegate {

struct JudgeServerOptions {
    std::vector<boost::asio::ip::tcp::endpoint> listen;
    // Both set: TLS 1.2 or later on every listener.
    std::string certificateFile;
    std::string keyFile;
    // Connections beyond this many are closed as soon as they are accepted.
    std::size_t maxConnections = 1024;
    // From an answer (or the TLS handshake) to the first byte of the next head.
    std::chrono::milliseconds idleTimeout{15000};
    // For a whole request head from its first byte, and for a TLS handshake,
    // however slowly its bytes trickle in.
    std::chrono::milliseconds headTimeout{10000};
    // For writing one answer.
    std::chrono::milliseconds writeTimeout{10000};
    unsigned threads = 1;
    // Called with one line per request (no line end) when set; may be called
    // from several threads at once.
    std::function<void(const std::string&)> log;
    bool logHeaders = false;
};

// The judge: answers every GET and HEAD with what arrived (the peer's address
// and port, the request line, every header), over HTTP/1.1 with keep-alive.
// Each thread runs an io_context of its own; the listeners accept on the first
// one and hand the connections round to all of them.
class JudgeServer {
public:
    // Binds every listener and reads the certificate and key; throws
    // std::system_error or std::runtime_error with the reason.
    explicit JudgeServer(JudgeServerOptions options);
    ~JudgeServer();
    JudgeServer(const JudgeServer&) = delete;
    JudgeServer& operator=(const JudgeServer&) = delete;

    // The bound addresses, in the order of options.listen (port 0 filled in).
    std::vector<boost::asio::ip::tcp::endpoint> localEndpoints() const;

    // Serves on options.threads threads, the caller's among them, until stop().
    void run();
    // Ends run() from any thread; open connections are dropped.
    void stop();

    // Connections being served now.
    std::size_t openConnections() const { return m_open.load(); }

private:
    struct Listener;
    class Session;

    void startAccepting(Listener& listener);
    static boost::asio::awaitable<void> runSession(JudgeServer& server,
                                                   boost::asio::ip::tcp::socket socket,
                                                   boost::asio::ip::tcp::endpoint peer);
    boost::asio::io_context& nextContext();

    JudgeServerOptions m_options;
    std::unique_ptr<boost::asio::ssl::context> m_tls;
    std::atomic<std::size_t> m_open{0};
    std::atomic<std::size_t> m_nextContext{0};
    std::atomic<bool> m_stopped{false};
    // Last, so that they go first: the connections they hold use the members above.
    std::vector<std::unique_ptr<boost::asio::io_context>> m_contexts;
    std::vector<std::unique_ptr<Listener>> m_listeners;
};

} // namespace sievegate
