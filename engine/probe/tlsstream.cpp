/*
 * Runs a client TLS session in memory, with OpenSSL on one end of a BIO pair and the encrypted
 * traffic passing through the other end, m_network. perform makes one attempt at a handshake, read
 * or write and tells through Next whether it is finished or has to be repeated after bytes have
 * moved. Received bytes enter through inputSpace and tookInput; bytes to send leave through
 * pendingOutput and sentOutput.
 */
#include "engine/probe/tlsstream.h"

#include <boost/asio/error.hpp>
#include <boost/throw_exception.hpp>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <climits>

namespace sievegate {

namespace {

namespace net = boost::asio;

[[noreturn]] void throwTlsError(const char* what) {
    boost::system::error_code ec(static_cast<int>(ERR_get_error()), net::error::get_ssl_category());
    boost::throw_exception(boost::system::system_error(ec, what));
}

int clamped(std::size_t size) {
    // OpenSSL takes int lengths; a larger buffer is handled only in part, and the byte count
    // reports how much.
    return size < INT_MAX ? static_cast<int>(size) : INT_MAX;
}

} // namespace

TlsStream::TlsStream(TimedStream& next, SSL_CTX* context) : m_next(next) {
    m_ssl = SSL_new(context);
    if (m_ssl == nullptr)
        throwTlsError("TlsStream");
    SSL_set_mode(m_ssl, SSL_MODE_ENABLE_PARTIAL_WRITE);
    // Lets a repeated SSL_write pass the same data at a different address, which OpenSSL otherwise
    // rejects.
    SSL_set_mode(m_ssl, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_mode(m_ssl, SSL_MODE_RELEASE_BUFFERS);
    BIO* inside = nullptr;
    if (BIO_new_bio_pair(&inside, pairBufferSize, &m_network, pairBufferSize) != 1) {
        // The destructor does not run when a constructor throws, so the session is freed here.
        SSL_free(m_ssl);
        throwTlsError("TlsStream");
    }
    // The session now owns inside, which is why the destructor frees only m_network and m_ssl.
    SSL_set_bio(m_ssl, inside, inside);
}

TlsStream::~TlsStream() {
    BIO_free(m_network);
    SSL_free(m_ssl);
}

TlsStream::Next TlsStream::perform(Kind kind, void* data, std::size_t size, error_code& ec,
                                   std::size_t& bytes) {
    ec.clear();
    // bytes is left untouched here and on failure, so the caller has to set it beforehand.
    if (kind != Kind::Handshake && size == 0)
        return Next::Done;
    // SSL_get_error also looks at the thread's error queue, where a stale entry would make a good
    // result look like a failure.
    ERR_clear_error();
    int result = 0;
    switch (kind) {
    case Kind::Handshake:
        result = SSL_connect(m_ssl);
        break;
    case Kind::Read:
        result = SSL_read(m_ssl, data, clamped(size));
        break;
    case Kind::Write:
        result = SSL_write(m_ssl, data, clamped(size));
        break;
    }
    // Must come before ERR_get_error, which removes the entry it looks at.
    const int sslError = SSL_get_error(m_ssl, result);
    const int systemError = static_cast<int>(ERR_get_error());
    if (sslError == SSL_ERROR_SSL) {
        ec = error_code(systemError, net::error::get_ssl_category());
        return Next::Done;
    }
    if (sslError == SSL_ERROR_SYSCALL) {
        ec = systemError == 0 ? error_code(net::ssl::error::unspecified_system_error)
                              : error_code(systemError, net::error::get_ssl_category());
        return Next::Done;
    }
    if (result > 0)
        bytes = static_cast<std::size_t>(result);
    switch (sslError) {
    case SSL_ERROR_WANT_WRITE:
        // The pair has no room for more output, so pending bytes must be taken out before the next
        // attempt.
        return Next::Retry;
    case SSL_ERROR_WANT_READ:
        return Next::Input;
    case SSL_ERROR_ZERO_RETURN:
        ec = net::error::eof;
        return Next::Done;
    case SSL_ERROR_NONE:
        return Next::Done;
    default:
        ec = net::ssl::error::unexpected_result;
        return Next::Done;
    }
}

net::mutable_buffer TlsStream::inputSpace() {
    char* space = nullptr;
    // Only reserves space, and only the contiguous part of the ring buffer; the bytes count once
    // tookInput commits them.
    const int size = BIO_nwrite0(m_network, &space);
    return size > 0 ? net::mutable_buffer(space, static_cast<std::size_t>(size))
                    : net::mutable_buffer();
}

void TlsStream::tookInput(std::size_t bytes) {
    if (bytes > 0)
        BIO_nwrite(m_network, nullptr, clamped(bytes));
}

net::const_buffer TlsStream::pendingOutput() {
    char* pending = nullptr;
    const int size = BIO_nread0(m_network, &pending);
    return size > 0 ? net::const_buffer(pending, static_cast<std::size_t>(size))
                    : net::const_buffer();
}

// bytes must not exceed what pendingOutput last returned; anything beyond what was sent stays
// pending.
void TlsStream::sentOutput(std::size_t bytes) {
    if (bytes > 0)
        BIO_nread(m_network, nullptr, clamped(bytes));
}

// Keeps eof only for an orderly end, so that a connection cut off midway is not taken for complete
// data.
TlsStream::error_code TlsStream::mapError(error_code ec) const {
    if (ec != net::error::eof)
        return ec;
    // Bytes the session has not taken yet, or no close_notify from the peer.
    if (BIO_wpending(m_network) != 0 || (SSL_get_shutdown(m_ssl) & SSL_RECEIVED_SHUTDOWN) == 0)
        return net::ssl::error::stream_truncated;
    return ec;
}

} // namespace sievegate
