#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sievegate::testsupport {

// One accepted connection of a ScriptedPeer, driven by blocking calls. Every byte
// read is recorded; a read that fails (the client closed or reset) ends with what
// arrived so far.
class PeerConnection {
public:
    PeerConnection(boost::asio::ip::tcp::socket socket, std::string& record, std::mutex& mutex);

    // Reads until text has arrived (inclusive) or the client closes.
    std::string readUntil(std::string_view text);
    // Reads exactly count bytes, fewer when the client closes first.
    std::string readExactly(std::size_t count);
    // Reads and records until the client closes or resets.
    void drain();
    // Sends bytes; false once the client is gone.
    bool send(std::string_view bytes);
    // Ends the peer's side with FIN; reading stays possible.
    void shutdownSend();
    // Closes with RST instead of FIN.
    void reset();
    // Closes the connection (FIN). A script that returns without closing leaves
    // the connection open until the peer is destroyed.
    void close();
    boost::asio::ip::tcp::socket& socket() { return m_socket; }
    // Wakes a blocked call (from another thread) unless the socket is closed.
    void interrupt();

private:
    boost::asio::ip::tcp::socket m_socket;
    std::string m_pending; // read past a readUntil() match
    std::string& m_record;
    std::mutex& m_mutex;
};

// A TCP peer on 127.0.0.1 (or ::1), port 0, that runs a script on every
// connection it accepts, each on a thread of its own. It records the bytes of
// every connection so tests can compare them byte for byte. The destructor
// unblocks the scripts (shutting their sockets down) and joins them.
class ScriptedPeer {
public:
    using Script = std::function<void(PeerConnection&)>;

    explicit ScriptedPeer(Script script, bool ipv6 = false);
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    ~ScriptedPeer();

    std::uint16_t port() const { return m_port; }
    std::string portText() const { return std::to_string(m_port); }
    // The bytes received on each connection, in the order they were accepted.
    std::vector<std::string> received() const;
    std::size_t connections() const;

private:
    void acceptLoop();

    Script m_script;
    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<std::string>> m_records;
    std::vector<std::unique_ptr<PeerConnection>> m_connections;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
    bool m_stopping = false;
};

// Scripts used by several tests.
namespace scripts {
// Reads a request header, answers with response, then keeps reading until the
// client closes (so the close is the client's).
ScriptedPeer::Script answer(std::string response);
// Reads a request header, then waits for the client to give up.
ScriptedPeer::Script neverAnswer();
// Sends nothing and ends its side at once (FIN), then reads until the client closes.
ScriptedPeer::Script closeAtOnce();
// Reads a request header, sends head, then sends filler over and over until the
// client hangs up: a response that never ends where the client waits for an end.
ScriptedPeer::Script endlessAfter(std::string head, std::string filler);
// Reads a request header, sends head, then one byte of filler per pause, over and
// over until the client hangs up.
ScriptedPeer::Script trickleAfter(std::string head, char filler, std::chrono::milliseconds pause);
} // namespace scripts

} // namespace sievegate::testsupport
