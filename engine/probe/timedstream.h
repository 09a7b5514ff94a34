#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

namespace sievegate {

// A view of a beast::tcp_stream that gives every single read its own time limit
// (the read time-out counts per wait for incoming data, not per message), and
// bounds every operation by an optional overall deadline. During a TLS handshake
// writes are limited like reads. An operation whose limit has already passed
// fails at once with beast::error::timeout. It models AsyncReadStream and
// AsyncWriteStream, so it can sit under an ssl::stream or a Beast HTTP read.
class TimedStream {
public:
    using Clock = std::chrono::steady_clock;
    using executor_type = boost::beast::tcp_stream::executor_type;
    using lowest_layer_type = boost::beast::tcp_stream::socket_type;

    explicit TimedStream(boost::beast::tcp_stream& stream) : m_stream(stream) {}

    executor_type get_executor() noexcept { return m_stream.get_executor(); }
    lowest_layer_type& lowest_layer() noexcept { return m_stream.socket(); }
    const lowest_layer_type& lowest_layer() const noexcept { return m_stream.socket(); }

    // Milliseconds per read: above 0 limits each, 0 leaves reads unlimited,
    // below 0 fails every read at once.
    void setReadTimeout(std::int32_t milliseconds) { m_readTimeout = milliseconds; }
    // In a handshake every read and write is limited to the read time-out, or to
    // 30 seconds when that is 0.
    void setHandshake(bool on) { m_handshake = on; }
    void setDeadline(std::optional<Clock::time_point> deadline) { m_deadline = deadline; }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return start<true>(buffers, std::forward<Token>(token));
    }

    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return start<false>(buffers, std::forward<Token>(token));
    }

private:
    static constexpr std::int32_t handshakeDefaultMs = 30000;

    // The expiry of the next operation; nullopt for none.
    std::optional<Clock::time_point> expiryFor(bool reading) const {
        std::optional<Clock::time_point> expiry;
        if (reading || m_handshake) {
            std::int32_t limit = m_readTimeout;
            if (limit == 0 && m_handshake)
                limit = handshakeDefaultMs;
            if (limit < 0)
                return Clock::time_point::min();
            if (limit > 0)
                expiry = Clock::now() + std::chrono::milliseconds(limit);
        }
        if (m_deadline && (!expiry || *m_deadline < *expiry))
            expiry = m_deadline;
        return expiry;
    }

    template <bool reading, class Buffers, class Token>
    auto start(const Buffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const Buffers& buffers) {
                auto expiry = expiryFor(reading);
                if (expiry && *expiry <= Clock::now()) {
                    boost::asio::post(m_stream.get_executor(),
                                      boost::beast::bind_front_handler(
                                          std::move(handler),
                                          boost::system::error_code(boost::beast::error::timeout),
                                          std::size_t{0}));
                    return;
                }
                if (expiry)
                    m_stream.expires_at(*expiry);
                else
                    m_stream.expires_never();
                if constexpr (reading)
                    m_stream.async_read_some(buffers, std::move(handler));
                else
                    m_stream.async_write_some(buffers, std::move(handler));
            },
            token, buffers);
    }

    boost::beast::tcp_stream& m_stream;
    std::int32_t m_readTimeout = 0;
    bool m_handshake = false;
    std::optional<Clock::time_point> m_deadline;
};

} // namespace sievegate
