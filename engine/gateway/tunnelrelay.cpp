#include "engine/gateway/tunnelrelay.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <memory>

namespace sievegate {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// 4 KiB each way keeps a held-open tunnel small; the kernel's socket buffers
// do the batching.
constexpr std::size_t relayChunk = 4096;

struct RelayState {
    explicit RelayState(const net::any_io_executor& executor) : done(executor) {}
    Clock::time_point lastActivity = Clock::now();
    net::steady_timer done;
    bool otherFinished = false;
};

// One direction. A read that waits idleTimeout fails only when the other
// direction was quiet as long: a long download has nothing to send upstream.
net::awaitable<void> pump(beast::tcp_stream& from, beast::tcp_stream& to, std::uint64_t& count,
                          RelayState& state, std::chrono::milliseconds idleTimeout) {
    std::array<char, relayChunk> buffer;
    for (;;) {
        error_code ec;
        from.expires_after(idleTimeout);
        const std::size_t got = co_await from.async_read_some(
            net::buffer(buffer), net::redirect_error(net::use_awaitable, ec));
        if (ec == beast::error::timeout && Clock::now() - state.lastActivity < idleTimeout)
            continue;
        if (ec == net::error::eof) {
            to.socket().shutdown(tcp::socket::shutdown_send, ec);
            co_return;
        }
        if (ec)
            break;
        state.lastActivity = Clock::now();
        count += got;
        to.expires_after(idleTimeout);
        co_await net::async_write(to, net::buffer(buffer.data(), got),
                                  net::redirect_error(net::use_awaitable, ec));
        if (ec)
            break;
        state.lastActivity = Clock::now();
    }
    // A failure either way ends the tunnel: the other direction's wait ends too.
    error_code ignored;
    from.socket().close(ignored);
    to.socket().close(ignored);
}

} // namespace

net::awaitable<void> relayTunnel(beast::tcp_stream& client, beast::tcp_stream& upstream,
                                 UpstreamSlot& slot, std::chrono::milliseconds idleTimeout) {
    auto state = std::make_shared<RelayState>(co_await net::this_coro::executor);
    state->done.expires_at(Clock::time_point::max());
    // The keepAlive holds the slot (and the state) until the upstream side ends
    // even when the pool dropped the slot meanwhile; the streams outlive it,
    // since this coroutine waits for it below.
    net::co_spawn(
        co_await net::this_coro::executor,
        [&upstream, &client, &slot, state, idleTimeout]() -> net::awaitable<void> {
            co_await pump(upstream, client, slot.bytesReceived, *state, idleTimeout);
            state->otherFinished = true;
            state->done.cancel();
        },
        net::detached);
    co_await pump(client, upstream, slot.bytesSent, *state, idleTimeout);
    if (!state->otherFinished) {
        error_code ec;
        co_await state->done.async_wait(net::redirect_error(net::use_awaitable, ec));
    }
    client.expires_never();
    upstream.expires_never();
}

} // namespace sievegate
