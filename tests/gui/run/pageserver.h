#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sievegate::testsupport {

// A tiny HTTP peer on 127.0.0.1 that answers every request with the same page
// and closes. Given as an HTTP proxy to the probe, it stands for a proxy that
// works: the probe's absolute-form GET gets the page back. It can hold its
// answers until released, so that a test sees rows while their probes are
// under way.
class PageServer {
public:
    explicit PageServer(std::string page);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:port", a list entry for this peer.
    std::string entry() const;
    // Requests read so far (answered or held).
    std::size_t requests() const { return m_requests.load(); }

    // Answers wait from now on, until release() sends them all.
    void hold();
    void release();

    // Each answer goes out this long after its request was read (a slow
    // proxy); zero by default.
    void setDelay(std::chrono::milliseconds delay);

    // A loopback port on which nothing listens: a proxy that refuses.
    static std::uint16_t closedPort();

private:
    struct Connection;
    void accept();
    void answer(const std::shared_ptr<Connection>& connection);
    void answerAfterDelay(const std::shared_ptr<Connection>& connection);

    std::string m_response;
    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::uint16_t m_port = 0;
    std::atomic<std::size_t> m_requests{0};
    // Used on the server's thread only.
    bool m_held = false;
    std::chrono::milliseconds m_delay{0};
    std::vector<std::shared_ptr<Connection>> m_waiting;
    std::thread m_thread;
};

} // namespace sievegate::testsupport
