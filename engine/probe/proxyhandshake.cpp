/*
 * Runs the opening exchanges with a proxy as coroutines over one TimedStream, strictly in turn:
 * send a message, read its answer, then decide whether to go on. Network errors arrive as error
 * codes and become message texts, and the first non-empty text ends the exchange. The SOCKS
 * functions read exact byte counts, so that nothing meant for the tunnel is consumed, while the
 * CONNECT exchange leaves its answer in the caller's ResponseReader.
 */
#include "engine/probe/proxyhandshake.h"

#include "engine/probe/probefailures.h"
#include "engine/probe/socksmessages.h"

#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>

namespace sievegate {

namespace {

namespace net = boost::asio;
using boost::system::error_code;

// Makes a failed operation store its error in ec instead of throwing; ec is held by reference and
// must outlive the co_await.
auto handshakeToken(error_code& ec) {
    return net::redirect_error(net::use_awaitable, ec);
}

// "" once bytes are sent, else the failure message.
net::awaitable<std::string> sendBytes(TimedStream& stream, std::string_view bytes) {
    error_code ec;
    co_await net::async_write(stream, net::buffer(bytes), handshakeToken(ec));
    co_return ec ? writeFailure(ec) : std::string();
}

// Reads exactly size bytes of a SOCKS 5 answer into reply.
net::awaitable<bool> readSocks5Answer(TimedStream& stream, unsigned char* reply, std::size_t size) {
    error_code ec;
    co_await net::async_read(stream, net::buffer(reply, size), handshakeToken(ec));
    // The cause is dropped here, so a timeout and a closed connection both end in
    // socksNoAnswerMessage.
    co_return !ec;
}

} // namespace

net::awaitable<std::string> socks4Handshake(TimedStream& stream, std::string request) {
    if (std::string failure = co_await sendBytes(stream, request); !failure.empty())
        co_return failure;
    std::array<unsigned char, 8> reply{};
    error_code ec;
    co_await net::async_read(stream, net::buffer(reply), handshakeToken(ec));
    if (ec)
        co_return readFailure(ec, {});
    // The second byte is the result code; a null message means the request was granted.
    if (const char* message = socks4ReplyMessage(reply[1]))
        co_return message;
    co_return std::string();
}

net::awaitable<std::string> socks5Handshake(TimedStream& stream, std::string_view host,
                                            bool ipv6Literal, std::uint16_t port,
                                            std::string_view username, std::string_view password) {
    const bool withCredentials = !username.empty();
    // Room for the longest SOCKS 5 reply, one with a 255-byte name: 4 fixed bytes, 1 length byte,
    // 255 and 2 for the port make 262.
    std::array<unsigned char, 262> reply{};
    if (std::string failure = co_await sendBytes(stream, socks5Greeting(withCredentials));
        !failure.empty())
        co_return failure;
    if (!co_await readSocks5Answer(stream, reply.data(), 2))
        co_return socksNoAnswerMessage;
    // Only the method offered is accepted: a proxy that answers 0 although credentials were
    // offered fails too.
    if (reply[1] != (withCredentials ? 2 : 0))
        co_return socksMethodMessage;
    if (withCredentials) {
        if (std::string failure = co_await sendBytes(stream, socks5AuthRequest(username, password));
            !failure.empty())
            co_return failure;
        if (!co_await readSocks5Answer(stream, reply.data(), 2))
            co_return socksNoAnswerMessage;
        if (reply[1] != 0)
            co_return socksAuthMessage;
    }
    if (std::string failure =
            co_await sendBytes(stream, socks5ConnectRequest(host, ipv6Literal, port));
        !failure.empty())
        co_return failure;
    // The fifth byte is the first of the address, or its length when the address is a name, so it
    // is needed to size the rest.
    if (!co_await readSocks5Answer(stream, reply.data(), 5))
        co_return socksNoAnswerMessage;
    if (const char* message = socks5ReplyMessage(reply[1]))
        co_return message;
    const int rest = socks5ReplyRemainder(reply[3], reply[4]);
    if (rest < 0)
        co_return socksUnknownMessage;
    // The bound address is not used, but it must be drained, or its bytes would be taken for the
    // first data from the tunnel. An IPv4 reply has 10 bytes, so 5 remain.
    if (!co_await readSocks5Answer(stream, reply.data() + 5, static_cast<std::size_t>(rest)))
        co_return socksNoAnswerMessage;
    co_return std::string();
}

net::awaitable<std::string> connectExchange(TimedStream& stream, ResponseReader& reader,
                                            const std::string& request) {
    if (std::string failure = co_await sendBytes(stream, request); !failure.empty())
        co_return failure;
    error_code ec = co_await reader.readHead(stream);
    // The status line goes along because an answer that is not HTTP is reported by its first line.
    if (ec)
        co_return readFailure(ec, reader.statusLine());
    co_return std::string();
}

} // namespace sievegate
