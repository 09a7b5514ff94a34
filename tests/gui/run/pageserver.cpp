/*
 * Runs a small HTTP responder on an io_context with a thread of its own. Each accepted connection
 * is read up to the blank line that ends its headers, counted, and then either parked in the
 * waiting list or answered, at once or after a timer, and closed. The hold flag, the delay and the
 * waiting list have no lock: the public setters post their change to the server's thread and block
 * until it has run there. Calling a setter from that thread would therefore wait forever.
 */
#include "tests/gui/run/pageserver.h"

#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <future>

namespace sievegate::testsupport {

namespace asio = boost::asio;
using asio::ip::tcp;

// Shared by the handlers of one connection: each pending operation captures the shared_ptr, so
// socket, buffer and timer live until the last handler is gone.
struct PageServer::Connection {
    explicit Connection(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    asio::streambuf request;
    // Built from the socket's executor, so it must stay declared after the socket.
    asio::steady_timer delay{socket.get_executor()};
};

PageServer::PageServer(std::string page) : m_acceptor(m_context) {
    // Built once and not changed afterwards, so that writes under way on several connections can
    // all point into it.
    m_response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                 std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    // Port 0 lets the system pick a free port, which is read back once the socket is bound.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    m_acceptor.open(endpoint.protocol());
    m_acceptor.bind(endpoint);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
    m_port = m_acceptor.local_endpoint().port();
    // Queued before the thread starts: run() returns at once when the context has no work.
    accept();
    m_thread = std::thread([this] { m_context.run(); });
}

PageServer::~PageServer() {
    // stop() makes run() return even with connections still open or held; the join must come
    // before the members that the handlers use are destroyed.
    m_context.stop();
    m_thread.join();
}

std::string PageServer::entry() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void PageServer::accept() {
    m_acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error)
            return;
        auto connection = std::make_shared<Connection>(std::move(socket));
        asio::async_read_until(
            connection->socket, connection->request, "\r\n\r\n",
            [this, connection](boost::system::error_code readError, std::size_t) {
                if (readError)
                    return;
                ++m_requests;
                if (m_held)
                    m_waiting.push_back(connection);
                else
                    answerAfterDelay(connection);
            });
        // Takes the next connection without waiting for this one's request, so a slow client
        // doesn't block others. After an accept error no further accept is queued.
        accept();
    });
}

void PageServer::answer(const std::shared_ptr<Connection>& connection) {
    asio::async_write(connection->socket, asio::buffer(m_response),
                      [connection](boost::system::error_code, std::size_t) {
                          boost::system::error_code ignored;
                          connection->socket.shutdown(tcp::socket::shutdown_both, ignored);
                          connection->socket.close(ignored);
                      });
}

// The delay is read when the request is in, so a later setDelay() doesn't move an answer already
// waiting. With a timer per connection the delays overlap instead of adding up.
void PageServer::answerAfterDelay(const std::shared_ptr<Connection>& connection) {
    if (m_delay.count() <= 0) {
        answer(connection);
        return;
    }
    connection->delay.expires_after(m_delay);
    connection->delay.async_wait([this, connection](boost::system::error_code error) {
        if (!error)
            answer(connection);
    });
}

void PageServer::setDelay(std::chrono::milliseconds delay) {
    std::promise<void> done;
    asio::post(m_context, [&] {
        m_delay = delay;
        done.set_value();
    });
    done.get_future().wait();
}

void PageServer::hold() {
    std::promise<void> done;
    asio::post(m_context, [&] {
        m_held = true;
        done.set_value();
    });
    done.get_future().wait();
}

// Held requests are answered directly, without the delay. The whole step runs as one handler on
// the server's single thread, so no request can be parked between the flag's change and the
// clearing of the list. Returning means the writes have been started, not that they have finished.
void PageServer::release() {
    std::promise<void> done;
    asio::post(m_context, [&] {
        m_held = false;
        for (const auto& connection : m_waiting)
            answer(connection);
        m_waiting.clear();
        done.set_value();
    });
    done.get_future().wait();
}

// The probe is bound to a port the system picks and closes on return, which leaves the number
// without its listener.
std::uint16_t PageServer::closedPort() {
    asio::io_context context;
    tcp::acceptor probe(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return probe.local_endpoint().port();
}

} // namespace sievegate::testsupport
