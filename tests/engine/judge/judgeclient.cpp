/*
 * Gives tests a blocking HTTP client over plain TCP or TLS, built on asynchronous Asio and Beast
 * calls. The constructor connects and, given a CA file, does the TLS handshake; whether m_tls is
 * set then picks the stream in send(), read() and closedByServer(). Network operations go through
 * perform(), which runs each to its end or to a time limit. Bytes received beyond one reply stay
 * in m_buffer for the next read().
 */
#include "tests/engine/judge/judgeclient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <stdexcept>

namespace sievegate::testsupport {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {
constexpr auto waitLimit = std::chrono::seconds(20);
}

JudgeClient::JudgeClient(const net::ip::tcp::endpoint& server, const std::filesystem::path& caFile)
    : m_tcp(m_io) {
    m_tcp.expires_after(waitLimit);
    boost::system::error_code ec =
        perform([&](auto done) { m_tcp.async_connect(server, std::move(done)); });
    if (ec)
        throw std::runtime_error("connect: " + ec.message());
    if (caFile.empty())
        return;
    m_tlsContext.emplace(net::ssl::context::tls_client);
    m_tlsContext->load_verify_file(caFile.string());
    m_tlsContext->set_verify_mode(net::ssl::verify_peer);
    m_tls.emplace(m_tcp, *m_tlsContext);
    // Besides being signed under the CA file, the certificate must be valid for the address
    // 127.0.0.1.
    m_tls->set_verify_callback(net::ssl::host_name_verification("127.0.0.1"));
    ec = perform(
        [&](auto done) { m_tls->async_handshake(net::ssl::stream_base::client, std::move(done)); });
    if (ec)
        throw std::runtime_error("TLS handshake: " + ec.message());
}

// Starts the operation and runs m_io until the handler has stored the error code; further handler
// arguments, such as byte counts, are dropped. The limit is renewed for each call, so a silent
// server ends in a timeout error after 20 seconds.
template <class Operation> boost::system::error_code JudgeClient::perform(Operation operation) {
    boost::system::error_code result;
    m_tcp.expires_after(waitLimit);
    operation([&](boost::system::error_code ec, auto&&...) { result = ec; });
    // A run() that ran out of work leaves the context stopped. Without restart() the next run()
    // would return at once and result would still say success.
    m_io.restart();
    m_io.run();
    return result;
}

void JudgeClient::send(std::string_view bytes) {
    const auto ec = perform([&](auto done) {
        if (m_tls)
            net::async_write(*m_tls, net::buffer(bytes), std::move(done));
        else
            net::async_write(m_tcp, net::buffer(bytes), std::move(done));
    });
    if (ec)
        throw std::runtime_error("send: " + ec.message());
}

JudgeReply JudgeClient::read(bool head) {
    http::response_parser<http::string_body> parser;
    // An answer to HEAD may state a Content-Length but has no body; without skip() the parser
    // would wait for those bytes.
    parser.skip(head);
    parser.body_limit(1 << 20);
    const auto ec = perform([&](auto done) {
        if (m_tls)
            http::async_read(*m_tls, m_buffer, parser, std::move(done));
        else
            http::async_read(m_tcp, m_buffer, parser, std::move(done));
    });
    if (ec)
        throw std::runtime_error("read: " + ec.message());
    const auto& response = parser.get();
    JudgeReply reply;
    reply.status = response.result_int();
    // Fields the answer lacks become empty strings, so a missing Content-Length differs from "0".
    reply.contentType = std::string(response[http::field::content_type]);
    reply.connection = std::string(response[http::field::connection]);
    reply.allow = std::string(response[http::field::allow]);
    reply.contentLength = std::string(response[http::field::content_length]);
    reply.body = response.body();
    return reply;
}

JudgeReply JudgeClient::ask(std::string_view request) {
    send(request);
    return read(request.substr(0, 5) == "HEAD ");
}

// Waits for the connection to end: true for an orderly close, a reset, or a TLS stream cut without
// its closing message. Unread bytes in m_buffer, a newly arrived byte (which is consumed) or the
// time limit give false.
bool JudgeClient::closedByServer() {
    if (m_buffer.size() > 0)
        return false;
    char byte;
    const auto ec = perform([&](auto done) {
        if (m_tls)
            m_tls->async_read_some(net::buffer(&byte, 1), std::move(done));
        else
            m_tcp.async_read_some(net::buffer(&byte, 1), std::move(done));
    });
    return ec == net::error::eof || ec == net::error::connection_reset ||
           ec == net::ssl::error::stream_truncated;
}

net::ip::tcp::endpoint JudgeClient::localEndpoint() const {
    // Needs a socket that is still open; otherwise Asio throws.
    return m_tcp.socket().local_endpoint();
}

} // namespace sievegate::testsupport
