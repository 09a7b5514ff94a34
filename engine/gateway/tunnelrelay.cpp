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

// 3 KiB each way keeps a held-open tunnel small (under 16 KB with its streams
// and coroutine frames); the kernel's socket buffers do the batching.
constexpr std::size_t relayChunk = 3072;

struct RelayState {
    explicit RelayState(const net::any_io_executor& executor) : done(executor), idle(executor) {}
    Clock::time_point lastActivity = Clock::now();
    net::steady_timer done;
    net::steady_timer idle;
    bool otherFinished = false;
    bool over = false;
};

void closeBoth(beast::tcp_stream& a, beast::tcp_stream& b) {
    error_code ignored;
    a.socket().close(ignored);
    b.socket().close(ignored);
}

// One direction. Reads wait without a limit of their own: a long download has
// nothing to send upstream, so quiet is judged over both directions by the
// watchdog. A write that waits idleTimeout ends the tunnel: the peer stopped
// reading.
net::awaitable<void> pump(beast::tcp_stream& from, beast::tcp_stream& to, std::uint64_t& count,
                          RelayState& state, std::chrono::milliseconds idleTimeout) {
    std::array<char, relayChunk> buffer;
    for (;;) {
        error_code ec;
        from.expires_never();
        const std::size_t got = co_await from.async_read_some(
            net::buffer(buffer), net::redirect_error(net::use_awaitable, ec));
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
    closeBoth(from, to);
}

// Closes both sides once neither sent a byte for idleTimeout.
net::awaitable<void> watchdog(beast::tcp_stream& client, beast::tcp_stream& upstream,
                              std::shared_ptr<RelayState> state,
                              std::chrono::milliseconds idleTimeout) {
    while (!state->over) {
        state->idle.expires_at(state->lastActivity + idleTimeout);
        error_code ec;
        co_await state->idle.async_wait(net::redirect_error(net::use_awaitable, ec));
        if (state->over)
            break;
        if (Clock::now() - state->lastActivity >= idleTimeout) {
            closeBoth(client, upstream);
            break;
        }
    }
}

} // namespace

net::awaitable<void> relayTunnel(beast::tcp_stream& client, beast::tcp_stream& upstream,
                                 UpstreamSlot& slot, std::chrono::milliseconds idleTimeout) {
    const auto executor = co_await net::this_coro::executor;
    auto state = std::make_shared<RelayState>(executor);
    state->done.expires_at(Clock::time_point::max());
    // Both spawned coroutines end before this one does (it waits for the one,
    // and the other sees state->over), so the streams and the slot outlive them.
    net::co_spawn(executor, watchdog(client, upstream, state, idleTimeout), net::detached);
    net::co_spawn(
        executor,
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
    state->over = true;
    state->idle.cancel();
    client.expires_never();
    upstream.expires_never();
}

} // namespace sievegate
