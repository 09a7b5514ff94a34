#pragma once

#include "engine/probe/timedstream.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/system/error_code.hpp>

#include <openssl/types.h>

#include <cstddef>
#include <utility>

namespace sievegate {

// A TLS client connection over a TimedStream: OpenSSL's SSL object fed through
// a BIO pair of small buffers, with the socket read straight into the pair and
// written straight from it. It behaves like asio's ssl::stream (the same SSL
// modes, the same error codes, an alert is sent before a failure is reported,
// an end of stream without close_notify is ssl::error::stream_truncated), but a
// connection waiting in its handshake holds a few kilobytes of buffers where
// asio's holds about 70 (two copies of a 17 KB record buffer on each side).
//
// One operation at a time: the probe never reads and writes at once.
class TlsStream {
public:
    using error_code = boost::system::error_code;
    using executor_type = TimedStream::executor_type;

    // Throws boost::system::system_error when OpenSSL cannot make the
    // connection's objects (out of memory).
    TlsStream(TimedStream& next, SSL_CTX* context);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    SSL* nativeHandle() noexcept { return m_ssl; }
    executor_type get_executor() noexcept { return m_next.get_executor(); }

    // The client handshake; completes with void(error_code).
    template <class Token> auto asyncHandshake(Token&& token) {
        return boost::asio::async_compose<Token, void(error_code)>(
            Op(*this, Kind::Handshake, nullptr, 0), token, m_next);
    }

    // Reads into the first non-empty buffer; void(error_code, std::size_t).
    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        boost::asio::mutable_buffer first = firstOf<boost::asio::mutable_buffer>(buffers);
        return boost::asio::async_compose<Token, void(error_code, std::size_t)>(
            Op(*this, Kind::Read, first.data(), first.size()), token, m_next);
    }

    // Writes from the first non-empty buffer; void(error_code, std::size_t).
    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        boost::asio::const_buffer first = firstOf<boost::asio::const_buffer>(buffers);
        return boost::asio::async_compose<Token, void(error_code, std::size_t)>(
            Op(*this, Kind::Write, const_cast<void*>(first.data()), first.size()), token, m_next);
    }

private:
    enum class Kind { Handshake, Read, Write };
    // What an SSL call asks for next.
    enum class Next { Done, Input, Retry };

    // Each side of the BIO pair. OpenSSL keeps whole records in buffers of its
    // own, so these only pass bytes through: a ClientHello or a request fits,
    // and longer flights and records go through in parts.
    static constexpr std::size_t pairBufferSize = 2 * 1024;

    template <class Buffer, class Buffers> static Buffer firstOf(const Buffers& buffers) {
        for (auto at = boost::asio::buffer_sequence_begin(buffers);
             at != boost::asio::buffer_sequence_end(buffers); ++at) {
            Buffer buffer(*at);
            if (buffer.size() != 0)
                return buffer;
        }
        return Buffer();
    }

    // Runs one SSL call of kind on data; an error ends up in ec, the bytes read
    // or written in bytes.
    Next perform(Kind kind, void* data, std::size_t size, error_code& ec, std::size_t& bytes);
    // Where the next bytes from the socket go, and taking them in.
    boost::asio::mutable_buffer inputSpace();
    void tookInput(std::size_t bytes);
    // The bytes waiting to be sent, and taking them out once sent.
    boost::asio::const_buffer pendingOutput();
    void sentOutput(std::size_t bytes);
    // An end of stream is a cut connection unless the peer closed the session.
    error_code mapError(error_code ec) const;

    // One operation as a composed asynchronous operation: after every SSL call
    // whatever it wrote is sent first; then the call is done, or more input is
    // read and the call is made again.
    class Op {
    public:
        Op(TlsStream& stream, Kind kind, void* data, std::size_t size)
            : m_stream(stream), m_kind(kind), m_data(data), m_size(size) {}

        template <class Self> void operator()(Self& self, error_code ec = {}, std::size_t n = 0) {
            switch (m_state) {
            case State::Start:
                break;
            case State::Reading:
                m_stream.tookInput(n);
                if (ec)
                    return finish(self, ec);
                break;
            case State::Writing:
                m_stream.sentOutput(n);
                if (ec)
                    return finish(self, m_ec ? m_ec : ec);
                if (m_stream.pendingOutput().size() != 0)
                    return send(self);
                if (m_next == Next::Done)
                    return finish(self, m_ec);
                break;
            case State::Posted:
                return complete(self);
            }
            for (;;) {
                m_next = m_stream.perform(m_kind, m_data, m_size, m_ec, m_bytes);
                if (m_stream.pendingOutput().size() != 0)
                    return send(self);
                if (m_next == Next::Done)
                    return finish(self, m_ec);
                if (m_next == Next::Input)
                    return receive(self);
                // A retry with nothing to send would never get further.
                return finish(self, error_code(boost::asio::ssl::error::unexpected_result));
            }
        }

    private:
        enum class State { Start, Reading, Writing, Posted };

        template <class Self> void send(Self& self) {
            m_state = State::Writing;
            m_started = true;
            m_stream.m_next.async_write_some(m_stream.pendingOutput(), std::move(self));
        }

        template <class Self> void receive(Self& self) {
            boost::asio::mutable_buffer space = m_stream.inputSpace();
            // The session takes in all it has been given before it asks for
            // more, so the pair always has room here.
            if (space.size() == 0)
                return finish(self, error_code(boost::asio::ssl::error::unexpected_result));
            m_state = State::Reading;
            m_started = true;
            m_stream.m_next.async_read_some(space, std::move(self));
        }

        template <class Self> void finish(Self& self, error_code ec) {
            m_ec = m_stream.mapError(ec);
            if (m_ec)
                m_bytes = 0;
            if (m_started)
                return complete(self);
            // Done within the call that started it: the caller learns of it
            // later, as from any other operation.
            m_state = State::Posted;
            boost::asio::post(std::move(self));
        }

        template <class Self> void complete(Self& self) {
            if (m_kind == Kind::Handshake) {
                if constexpr (requires { self.complete(m_ec); })
                    self.complete(m_ec);
            } else {
                if constexpr (requires { self.complete(m_ec, m_bytes); })
                    self.complete(m_ec, m_bytes);
            }
        }

        TlsStream& m_stream;
        Kind m_kind;
        void* m_data;
        std::size_t m_size;
        State m_state = State::Start;
        Next m_next = Next::Done;
        bool m_started = false;
        error_code m_ec;
        std::size_t m_bytes = 0;
    };

    TimedStream& m_next;
    SSL* m_ssl = nullptr;
    // The pair's end on the socket's side; the SSL object owns the other end.
    BIO* m_network = nullptr;
};

} // namespace sievegate
