/*
 * Runs a scripted TCP server for tests with plain blocking calls and threads. One thread accepts
 * connections and starts a further thread per connection, which runs the script on its
 * PeerConnection. A single mutex, owned by the ScriptedPeer and shared with its connections,
 * guards the records, the list of connections and the closing of sockets. Shutting the sockets
 * down is what ends blocked calls when the peer is destroyed.
 */
#include "tests/support/scriptedpeer.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>

namespace sievegate::testsupport {

namespace net = boost::asio;
using tcp = net::ip::tcp;

PeerConnection::PeerConnection(tcp::socket socket, std::string& record, std::mutex& mutex)
    : m_socket(std::move(socket)), m_record(record), m_mutex(mutex) {}

// Bytes that arrive after the match are kept for the next read. If "ab\r\n\r\ncd" comes in and
// text is "\r\n\r\n", the call returns "ab\r\n\r\n" and leaves "cd" in m_pending. When the client
// closes first, the result lacks text.
std::string PeerConnection::readUntil(std::string_view text) {
    std::string got = std::move(m_pending);
    m_pending.clear();
    char chunk[4096];
    for (;;) {
        // Searches everything gathered so far, so a text split between two chunks is found too.
        if (auto at = got.find(text); at != std::string::npos) {
            m_pending = got.substr(at + text.size());
            got.resize(at + text.size());
            return got;
        }
        boost::system::error_code ec;
        std::size_t n = m_socket.read_some(net::buffer(chunk), ec);
        if (n > 0) {
            std::lock_guard lock(m_mutex);
            m_record.append(chunk, n);
        }
        got.append(chunk, n);
        if (ec)
            return got;
    }
}

// Uses up m_pending first. With 5 bytes pending and a count of 3, it returns 3 and keeps 2 without
// touching the socket; with 2 pending and a count of 5, it reads 3 more.
std::string PeerConnection::readExactly(std::size_t count) {
    std::string got = std::move(m_pending);
    m_pending.clear();
    if (got.size() > count) {
        m_pending = got.substr(count);
        got.resize(count);
        return got;
    }
    std::size_t have = got.size();
    got.resize(count);
    boost::system::error_code ec;
    std::size_t n = net::read(m_socket, net::buffer(got.data() + have, count - have), ec);
    got.resize(have + n);
    std::lock_guard lock(m_mutex);
    // Records from have onwards, because the pending bytes were recorded when they were first
    // read.
    m_record.append(got, have, n);
    return got;
}

void PeerConnection::drain() {
    char chunk[4096];
    for (;;) {
        boost::system::error_code ec;
        std::size_t n = m_socket.read_some(net::buffer(chunk), ec);
        if (n > 0) {
            std::lock_guard lock(m_mutex);
            m_record.append(chunk, n);
        }
        if (ec)
            return;
    }
}

bool PeerConnection::send(std::string_view bytes) {
    boost::system::error_code ec;
    net::write(m_socket, net::buffer(bytes), ec);
    return !ec;
}

void PeerConnection::shutdownSend() {
    boost::system::error_code ec;
    m_socket.shutdown(tcp::socket::shutdown_send, ec);
}

void PeerConnection::reset() {
    // The lock keeps interrupt() from using the descriptor while it is being closed.
    std::lock_guard lock(m_mutex);
    boost::system::error_code ec;
    // Lingering for zero seconds makes the close drop unsent data and send RST.
    m_socket.set_option(net::socket_base::linger(true, 0), ec);
    m_socket.close(ec);
}

void PeerConnection::close() {
    std::lock_guard lock(m_mutex);
    boost::system::error_code ec;
    m_socket.shutdown(tcp::socket::shutdown_both, ec);
    m_socket.close(ec);
}

// Takes no lock itself: the destructor already holds the mutex, which is not recursive. It shuts
// the socket down but leaves the descriptor open for the script's thread.
void PeerConnection::interrupt() {
    // Called with the peer's mutex held, so the socket cannot close meanwhile.
    if (m_socket.is_open())
        ::shutdown(m_socket.native_handle(), SHUT_RDWR);
}

ScriptedPeer::ScriptedPeer(Script script, bool ipv6)
    : m_script(std::move(script)),
      m_acceptor(m_context,
                 tcp::endpoint(
                     ipv6 ? net::ip::make_address("::1") : net::ip::make_address("127.0.0.1"), 0)) {
    m_port = m_acceptor.local_endpoint().port();
    // Started last, when every member the loop uses has been initialised. The acceptor is already
    // listening by then, so clients can connect as soon as the constructor returns.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

ScriptedPeer::~ScriptedPeer() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the same lock as the interrupts, so a connection accepted later is dropped by
        // acceptLoop instead of starting a script nobody would wake.
        m_stopping = true;
        for (auto& connection : m_connections)
            connection->interrupt();
    }
    // Wakes the blocking accept().
    ::shutdown(m_acceptor.native_handle(), SHUT_RDWR);
    // Joined before the script threads, since acceptLoop may add to m_threads until it ends.
    m_acceptThread.join();
    for (auto& thread : m_threads)
        thread.join();
}

void ScriptedPeer::acceptLoop() {
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket(m_context);
        m_acceptor.accept(socket, ec);
        std::lock_guard lock(m_mutex);
        if (ec || m_stopping)
            return;
        // Records and connections live on the heap, so references to them stay valid when the
        // vectors grow.
        m_records.push_back(std::make_unique<std::string>());
        m_connections.push_back(
            std::make_unique<PeerConnection>(std::move(socket), *m_records.back(), m_mutex));
        PeerConnection& connection = *m_connections.back();
        // All connections call the same m_script, so anything it captures is shared between their
        // threads.
        m_threads.emplace_back([this, &connection] { m_script(connection); });
    }
}

std::vector<std::string> ScriptedPeer::received() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> copies;
    for (const auto& record : m_records)
        copies.push_back(*record);
    return copies;
}

std::size_t ScriptedPeer::connections() const {
    std::lock_guard lock(m_mutex);
    // Closed connections still count, as records are not removed.
    return m_records.size();
}

namespace scripts {

ScriptedPeer::Script answer(std::string response) {
    return [response = std::move(response)](PeerConnection& peer) {
        peer.readUntil("\r\n\r\n");
        peer.send(response);
        peer.drain();
    };
}

ScriptedPeer::Script neverAnswer() {
    return [](PeerConnection& peer) { peer.drain(); };
}

ScriptedPeer::Script closeAtOnce() {
    return [](PeerConnection& peer) {
        peer.shutdownSend();
        peer.drain();
    };
}

ScriptedPeer::Script endlessAfter(std::string head, std::string filler) {
    return [head = std::move(head), filler = std::move(filler)](PeerConnection& peer) {
        peer.readUntil("\r\n\r\n");
        if (!peer.send(head))
            return;
        // Ends when a send fails. filler must not be empty, since sending nothing succeeds and the
        // loop would spin.
        while (peer.send(filler)) {
        }
    };
}

ScriptedPeer::Script trickleAfter(std::string head, char filler, std::chrono::milliseconds pause) {
    return [head = std::move(head), filler, pause](PeerConnection& peer) {
        peer.readUntil("\r\n\r\n");
        // Without this, TCP could hold back the single bytes and send several together.
        peer.socket().set_option(boost::asio::ip::tcp::no_delay(true));
        if (!peer.send(head))
            return;
        while (peer.send(std::string_view(&filler, 1)))
            std::this_thread::sleep_for(pause);
    };
}

} // namespace scripts

} // namespace sievegate::testsupport
