#include "engine/vendor/postfields.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <memory>
#include <utility>

#include "engine/probe/tlscontext.h"
#include "engine/vendor/formbody.h"

namespace sievegate {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr std::size_t replyLimit = 1 << 20;
constexpr const char* userAgent = SIEVEGATE_PRODUCT_NAME "/" SIEVEGATE_VERSION;

// The context of every request to the maker's server, set up on first use. Not
// the probe's: the probe must reach old servers, while this channel accepts
// nothing below TLS 1.2 and keeps OpenSSL's default ciphers.
ssl::context* vendorTlsContext() {
    static const std::unique_ptr<ssl::context> context = []() -> std::unique_ptr<ssl::context> {
        SSL_CTX* native = SSL_CTX_new(TLS_client_method());
        if (native == nullptr)
            return nullptr;
        auto owned = std::make_unique<ssl::context>(native);
        // SSL_CERT_FILE and SSL_CERT_DIR are read here, once.
        if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
            SSL_CTX_set_default_verify_paths(native) != 1)
            return nullptr;
        SSL_CTX_set_verify(native, SSL_VERIFY_PEER, nullptr);
        ERR_clear_error();
        return owned;
    }();
    return context.get();
}

// Runs the io_context until the one operation that start begins has finished,
// and gives its error. The request is a fixed sequence of steps on one
// connection, so each step runs on its own; the stream's expiry still times
// every wait out.
template <class Start> error_code runStep(asio::io_context& io, Start&& start) {
    error_code result;
    start([&result](error_code ec, auto&&...) { result = ec; });
    io.restart();
    io.run();
    return result;
}

VendorReply failed(std::string message) {
    return VendorReply{true, std::move(message), {}};
}

VendorReply failed(const error_code& ec, const char* timeoutMessage) {
    if (ec == beast::error::timeout)
        return failed(timeoutMessage);
    if (ec.category() == asio::error::get_ssl_category())
        return failed(TlsErrorText(static_cast<unsigned long>(ec.value())));
    return failed(ec.message());
}

struct Request {
    const VendorAddress& address;
    const std::string& body;
    std::chrono::milliseconds timeout;
};

// Connecting is done; sends the form and reads the reply on stream.
template <class Stream>
VendorReply exchange(asio::io_context& io, Stream& stream, const Request& r) {
    http::request<http::string_body> request{http::verb::post, r.address.target, 11};
    request.set(http::field::host, r.address.authority);
    request.set(http::field::user_agent, userAgent);
    request.set(http::field::content_type, "application/x-www-form-urlencoded");
    if (r.address.secure)
        request.set(http::field::connection, "close");
    request.body() = r.body;
    request.prepare_payload();

    beast::get_lowest_layer(stream).expires_after(r.timeout);
    if (error_code ec = runStep(
            io, [&](auto handler) { http::async_write(stream, request, std::move(handler)); }))
        return failed(ec, "Read timed out.");

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(replyLimit);
    error_code ec = runStep(
        io, [&](auto handler) { http::async_read(stream, buffer, parser, std::move(handler)); });
    // A server may end a reply that has no length by closing the connection
    // without TLS's closing message: the reply then ends there.
    if (ec == ssl::error::stream_truncated && parser.is_header_done() && !parser.is_done()) {
        ec = {};
        parser.put_eof(ec);
    }
    if (ec)
        return failed(ec, "Read timed out.");

    const auto& response = parser.get();
    if (!r.address.secure && response.result_int() >= 400) {
        std::string reason(response.reason().data(), response.reason().size());
        if (reason.empty())
            reason = std::string(http::obsolete_reason(response.result()).data(),
                                 http::obsolete_reason(response.result()).size());
        return failed("HTTP/1.1 " + std::to_string(response.result_int()) + " " + reason);
    }
    const auto contentType = response[http::field::content_type];
    return VendorReply{
        false,
        {},
        decodeReplyText(response.body(), std::string_view(contentType.data(), contentType.size()))};
}

} // namespace

VendorReply postFields(std::string_view address, const std::vector<std::string>& fields,
                       std::chrono::milliseconds timeout) {
    const std::optional<VendorAddress> target = parseVendorAddress(address);
    if (!target)
        return failed("Invalid address: " + std::string(address));
    const std::string body = formBody(fields);
    const Request request{*target, body, timeout};

    asio::io_context io;
    tcp::resolver resolver(io);
    tcp::resolver::results_type endpoints;
    error_code ec = runStep(io, [&](auto handler) {
        resolver.async_resolve(target->host, std::to_string(target->port),
                               [&endpoints, handler](error_code e, auto results) mutable {
                                   endpoints = std::move(results);
                                   handler(e);
                               });
    });
    if (ec)
        return failed(ec.message());

    // One deadline for connecting, the TLS handshake included.
    const auto connectDeadline = std::chrono::steady_clock::now() + timeout;
    beast::tcp_stream tcp(io);
    tcp.expires_at(connectDeadline);
    ec = runStep(io, [&](auto handler) { tcp.async_connect(endpoints, std::move(handler)); });
    if (ec)
        return failed(ec, "Connect timed out.");
    if (!target->secure)
        return exchange(io, tcp, request);

    ssl::context* context = vendorTlsContext();
    if (context == nullptr)
        return failed("Could not load SSL library.");
    ssl::stream<beast::tcp_stream> tls(std::move(tcp), *context);
    if (!PrepareTlsConnection(tls.native_handle(), target->host, target->ipv6Literal))
        return failed(TlsErrorText(ERR_get_error()));
    beast::get_lowest_layer(tls).expires_at(connectDeadline);
    ec = runStep(io, [&](auto handler) {
        tls.async_handshake(ssl::stream_base::client, std::move(handler));
    });
    if (ec)
        return failed(ec, "Connect timed out.");
    return exchange(io, tls, request);
}

} // namespace sievegate
