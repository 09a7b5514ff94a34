/*
 * Posts a form over a fresh connection and turns the outcome, good or bad, into a MakerReply.
 * postFields parses the address, encodes the fields, looks up the host and connects; for https it
 * then wraps the socket in TLS and shakes hands. Both kinds of stream end in the same exchange
 * template, which writes the request and reads the reply. Connecting shares one deadline, and
 * exchange starts a new one. The stream belongs to the coroutine, so leaving it closes the
 * connection.
 */
#include "engine/maker/postfields.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <openssl/err.h>

#include <optional>
#include <utility>

#include "engine/maker/formbody.h"
#include "engine/probe/namelookup.h"
#include "engine/probe/tlscontext.h"

namespace sievegate {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

constexpr std::size_t replyLimit = 1 << 20;
constexpr const char* userAgent = SIEVEGATE_PRODUCT_NAME "/" SIEVEGATE_VERSION;

// With this token co_await stores an error in ec instead of throwing, so ec must be checked after
// each operation.
auto token(error_code& ec) {
    return asio::redirect_error(asio::use_awaitable, ec);
}

MakerReply failed(std::string message) {
    return MakerReply{true, std::move(message), {}};
}

MakerReply failed(const error_code& ec, const char* timeoutMessage) {
    // Beast reports an expired deadline with the same code in each phase, so the caller supplies
    // the wording for its own.
    if (ec == beast::error::timeout)
        return failed(timeoutMessage);
    // In this category the value is OpenSSL's packed error code, which tlsErrorText turns into
    // words.
    if (ec.category() == asio::error::get_ssl_category())
        return failed(tlsErrorText(static_cast<unsigned long>(ec.value())));
    return failed(ec.message());
}

// Holds references only: the address and body live in postFields' coroutine frame, which stays
// alive while it awaits exchange.
struct Request {
    const MakerAddress& address;
    const std::string& body;
    std::chrono::milliseconds timeout;
};

// Connecting is done; sends the form and reads the reply on stream.
template <class Stream> asio::awaitable<MakerReply> exchange(Stream& stream, const Request& r) {
    http::request<http::string_body> request{http::verb::post, r.address.target, 11};
    request.set(http::field::host, r.address.authority);
    request.set(http::field::user_agent, userAgent);
    request.set(http::field::content_type, "application/x-www-form-urlencoded");
    if (r.address.secure)
        request.set(http::field::connection, "close");
    request.body() = r.body;
    // Must follow the body's assignment, since it derives Content-Length from the body's size.
    request.prepare_payload();

    error_code ec;
    // Replaces the connect deadline. It is set once for both writing and reading, so a slow write
    // leaves less time for the reply.
    beast::get_lowest_layer(stream).expires_after(r.timeout);
    co_await http::async_write(stream, request, token(ec));
    if (ec)
        co_return failed(ec, "Read timed out.");

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // A longer body makes the read end with an error, which is returned as a failed reply.
    parser.body_limit(replyLimit);
    co_await http::async_read(stream, buffer, parser, token(ec));
    // A server may end a reply that has no length by closing the connection
    // without TLS's closing message: the reply then ends there.
    if (ec == ssl::error::stream_truncated && parser.is_header_done() && !parser.is_done()) {
        // The truncation error is cleared so that put_eof can decide: a body without a declared
        // length is complete here, while one shorter than its Content-Length sets ec again and
        // fails below.
        ec = {};
        parser.put_eof(ec);
    }
    if (ec)
        co_return failed(ec, "Read timed out.");

    const auto& response = parser.get();
    if (!r.address.secure && response.result_int() >= 400) {
        std::string reason(response.reason().data(), response.reason().size());
        // The reason phrase may be empty; the standard one for the status then fills in, such as
        // "Not Found" for 404.
        if (reason.empty())
            reason = std::string(http::obsolete_reason(response.result()).data(),
                                 http::obsolete_reason(response.result()).size());
        co_return failed("HTTP/1.1 " + std::to_string(response.result_int()) + " " + reason);
    }
    // A missing header reads as an empty value, which makes decodeReplyText use UTF-8.
    const auto contentType = response[http::field::content_type];
    co_return MakerReply{
        false,
        {},
        decodeReplyText(response.body(), std::string_view(contentType.data(), contentType.size()))};
}

} // namespace

asio::awaitable<MakerReply> postFields(std::string address, std::vector<std::string> fields,
                                       std::chrono::milliseconds timeout) {
    const std::optional<MakerAddress> target = parseMakerAddress(address);
    if (!target)
        co_return failed("Invalid address: " + address);
    const std::string body = formBody(fields);
    const Request request{*target, body, timeout};

    // One deadline for connecting: the name's lookup, the connection and the
    // TLS handshake.
    const auto connectDeadline = Clock::now() + timeout;
    const std::optional<tcp::endpoint> endpoint =
        co_await lookUpEndpoint(target->host, target->ipv6Literal, target->port, connectDeadline);
    if (!endpoint) {
        // An empty endpoint carries no reason, so the clock tells an expired lookup from a name
        // that was not found.
        if (Clock::now() >= connectDeadline)
            co_return failed("Connect timed out.");
        co_return failed(asio::error::make_error_code(asio::error::host_not_found).message());
    }

    error_code ec;
    beast::tcp_stream tcp(co_await asio::this_coro::executor);
    // The deadline is absolute: if the lookup took 1200 ms of a 3000 ms timeout, 1800 ms remain
    // for the connection and handshake together.
    tcp.expires_at(connectDeadline);
    co_await tcp.async_connect(*endpoint, token(ec));
    if (ec)
        co_return failed(ec, "Connect timed out.");
    if (!target->secure)
        co_return co_await exchange(tcp, request);

    ssl::context* context = directTlsContext();
    if (context == nullptr)
        co_return failed("Could not load SSL library.");
    // The connected socket moves into the TLS stream; tcp must not be used from here on.
    ssl::stream<beast::tcp_stream> tls(std::move(tcp), *context);
    // Comes before the handshake because the connection's host-specific setup must be in place
    // when it starts. On failure the reason is taken from OpenSSL's error queue.
    if (!prepareTlsConnection(tls.native_handle(), target->host, target->ipv6Literal))
        co_return failed(tlsErrorText(ERR_get_error()));
    beast::get_lowest_layer(tls).expires_at(connectDeadline);
    co_await tls.async_handshake(ssl::stream_base::client, token(ec));
    if (ec)
        co_return failed(ec, "Connect timed out.");
    co_return co_await exchange(tls, request);
}

} // namespace sievegate
