/*
 * Serves one SOCKS 5 client: method choice, credentials if offered, one request, then a tunnel
 * through an upstream. Each message is taken from the front of m_buffer by readPart; a read may
 * bring in more than one message, and the surplus waits there for the next step. Whatever is left
 * after the request already belongs to the tunnel and goes upstream before relayTunnel takes over.
 * Once the request has been parsed, refusals carry a reply code; before that the client gets a
 * handshake status or just a closed connection.
 */
#include "engine/gateway/socksfront.h"

#include "engine/gateway/frontrules.h"
#include "engine/gateway/socksgreeting.h"
#include "engine/gateway/tunnelrelay.h"
#include "engine/gateway/upstreamtries.h"
#include "engine/probe/socksmessages.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>

namespace sievegate {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using boost::system::error_code;

// A greeting, credentials and a request with a 255-byte name fit.
constexpr std::size_t socksHeadLimit = 1024;

// Reply codes the gateway gives on its own account. failureCode can also return others, from 2 to
// 8, taken from an upstream's answer.
constexpr std::uint8_t generalFailure = 1;
constexpr std::uint8_t notAllowed = 2;
constexpr std::uint8_t ttlExpired = 6;
constexpr std::uint8_t commandNotSupported = 7;

// A method choice or an RFC 1929 status.
std::string twoBytes(unsigned first, unsigned second) {
    // Built by length, since either byte may be zero and a C string would end there.
    std::string bytes(2, '\0');
    bytes[0] = static_cast<char>(first);
    bytes[1] = static_cast<char>(second);
    return bytes;
}

auto socksToken(error_code& ec) {
    return net::redirect_error(net::use_awaitable, ec);
}

// The reply for a request every try of which failed: a time-out as TTL
// expired, what the last SOCKS 5 upstream answered for the target, else a
// general failure (also when no upstream was left).
std::uint8_t failureCode(const TryOutcome& outcome) {
    if (outcome.timedOut)
        return ttlExpired;
    if (outcome.tries.empty())
        return generalFailure;
    const std::string& last = outcome.tries.back();
    // Finds the code by its wording: the last try's text has to end in ": " and the message for
    // that code. Changing how those texts are put together would turn specific replies into
    // general failures. Code 1 needs no test, as it is the fallback.
    for (unsigned char code = 2; code <= 8; ++code) {
        const char* message = socks5ReplyMessage(code);
        if (message && last.ends_with(std::string(": ") + message))
            return code;
    }
    return generalFailure;
}

class SocksClient {
public:
    SocksClient(tcp::socket socket, GatewayContext& gateway)
        : m_client(std::move(socket)), m_gateway(gateway), m_config(gateway.config) {}

    net::awaitable<void> serve() {
        m_client.expires_after(m_config.headTimeout);
        SocksOffer offer;
        if (!co_await readPart([&](std::string_view bytes, std::size_t& used) {
                return readSocksOffer(bytes, offer, used);
            }))
            co_return;
        // Credentials are asked for when required, and taken when offered:
        // their user name may pick a country or a session.
        const bool askCredentials = offer.userPassword;
        // Refuses a client that offers no password although one is required, or that offers
        // neither method; 0xFF tells it that no method suits. A client offering both is asked for
        // credentials even when none are required.
        if (!askCredentials && (m_config.authUser || !offer.noAuthentication)) {
            co_await send(twoBytes(5, 0xFF));
            co_return;
        }
        if (!co_await send(twoBytes(5, askCredentials ? 2 : 0)))
            co_return;
        // send() has replaced the limit with readTimeout, so the one for the handshake is set
        // again.
        m_client.expires_after(m_config.headTimeout);
        std::string userName;
        std::string password;
        if (askCredentials) {
            if (!co_await readPart([&](std::string_view bytes, std::size_t& used) {
                    return readSocksCredentials(bytes, userName, password, used);
                }))
                co_return;
        }
        // When no credentials were asked for, authUser is known to be unset, so admitClient
        // accepts the empty strings.
        auto user = admitClient(m_config, userName, password);
        // The status goes out before the check of user, so a rejected client learns the reason
        // before the connection closes.
        if (askCredentials && !co_await send(twoBytes(1, user ? 0 : 1)))
            co_return;
        if (!user)
            co_return;
        const PickRequest pick{user->country, user->session};

        SocksRequest request;
        if (!co_await readPart([&](std::string_view bytes, std::size_t& used) {
                return readSocksRequest(bytes, request, used);
            }))
            co_return;
        // A non-zero problem is itself the reply code to send.
        if (request.problem != 0)
            co_return co_await refuse(request.problem);
        // Only command 1, CONNECT, is served.
        if (request.command != 1)
            co_return co_await refuse(commandNotSupported);
        // Plain HTTP to port 80 rides SOCKS as a tunnel; other ports as CONNECT.
        if ((request.target.port != 80 && !connectPortAllowed(m_config, request.target.port)) ||
            isOwnAddress(m_gateway.ownEndpoints, request.target))
            co_return co_await refuse(notAllowed);

        std::unique_ptr<beast::tcp_stream> upstream;
        TryOutcome outcome = co_await tryUpstreams(m_gateway.pool, m_config, pick, request.target,
                                                   DialPurpose::Tunnel, upstream, {});
        if (!outcome.slot) {
            if (m_gateway.log)
                m_gateway.log("SOCKS " + request.target.host + ":" +
                              std::to_string(request.target.port) + ": " + outcome.failureText());
            co_return co_await refuse(failureCode(outcome));
        }
        // Sent only once an upstream is connected, as a success reply can't be taken back.
        if (!co_await send(socksReply(0)))
            co_return;
        // Bytes sent ahead of the reply go first.
        if (!m_buffer.empty()) {
            error_code ec;
            upstream->expires_after(m_config.readTimeout);
            co_await net::async_write(*upstream, net::buffer(m_buffer), socksToken(ec));
            if (ec)
                co_return;
            // These bytes bypass relayTunnel, so they are counted here.
            outcome.slot->bytesSent += m_buffer.size();
        }
        // Frees the buffer, so that an open tunnel doesn't hold on to it.
        std::string().swap(m_buffer);
        co_await relayTunnel(m_client, *upstream, *outcome.slot, m_config.idleTimeout);
    }

private:
    // Reads until reader finds one whole message at the buffer's start, and
    // takes it from the buffer.
    template <class Reader> net::awaitable<bool> readPart(Reader reader) {
        // The parser runs before any read, so a message that came along with the previous one is
        // taken without waiting on the socket.
        for (;;) {
            std::size_t used = 0;
            switch (reader(std::string_view(m_buffer), used)) {
            case SocksRead::Done:
                m_buffer.erase(0, used);
                co_return true;
            case SocksRead::Bad:
                co_return false;
            case SocksRead::NeedMore:
                break;
            }
            // A message still incomplete at 1024 bytes ends the connection, which bounds what a
            // client can make the gateway store.
            if (m_buffer.size() >= socksHeadLimit)
                co_return false;
            const std::size_t had = m_buffer.size();
            // Grows to the full limit, reads behind the bytes already there, then shrinks to what
            // arrived: with 3 bytes held and 7 read, the size goes from 3 to 1024 to 10.
            m_buffer.resize(socksHeadLimit);
            error_code ec;
            const std::size_t got = co_await m_client.async_read_some(
                net::buffer(m_buffer.data() + had, socksHeadLimit - had), socksToken(ec));
            m_buffer.resize(had + got);
            if (ec)
                co_return false;
        }
    }

    // bytes is a reference and callers pass temporaries, so the call must be awaited in the same
    // expression. It also replaces the current time limit with readTimeout.
    net::awaitable<bool> send(const std::string& bytes) {
        error_code ec;
        m_client.expires_after(m_config.readTimeout);
        co_await net::async_write(m_client, net::buffer(bytes), socksToken(ec));
        co_return !ec;
    }

    // The outcome of the send is ignored, since the connection ends here in any case.
    net::awaitable<void> refuse(std::uint8_t code) {
        co_await send(socksReply(code));
        error_code ec;
        m_client.socket().shutdown(tcp::socket::shutdown_send, ec);
    }

    beast::tcp_stream m_client;
    GatewayContext& m_gateway;
    const GatewayConfig& m_config;
    // Bytes received but not yet consumed, at most socksHeadLimit of them.
    std::string m_buffer;
};

} // namespace

// Keeps client alive in this coroutine's frame until serve() is done.
net::awaitable<void> serveSocksClient(tcp::socket socket, GatewayContext& gateway) {
    SocksClient client(std::move(socket), gateway);
    co_await client.serve();
}

} // namespace sievegate
