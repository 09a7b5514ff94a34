/*
 * Downloads a text list over http or https inside one coroutine and returns either the decoded
 * text or an error sentence. The entry point builds a ListFetch, whose loop parses the address,
 * makes one request on a new connection, then decodes the body or goes round again with the
 * redirect's target. A step that fails stores its message in the shared error field and returns
 * false; a cancelled step stores nothing, and the cancel text is filled in when the failed result
 * is built. One deadline, fixed at construction, spans all redirects. After each network wait,
 * cancellation is checked before the error code.
 */
#include "engine/fetch/listfetch.h"

#include "engine/fetch/fetchcancel.h"
#include "engine/fetch/redirecttarget.h"
#include "engine/platform/textdecoder.h"
#include "engine/probe/httprequests.h"
#include "engine/probe/namelookup.h"
#include "engine/probe/peertext.h"
#include "engine/probe/probeurl.h"
#include "engine/probe/timedstream.h"
#include "engine/probe/tlscontext.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>

namespace sievegate {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

constexpr const char* userAgent = SIEVEGATE_PRODUCT_NAME "/" SIEVEGATE_VERSION;
constexpr std::uint32_t headerLimit = 64 * 1024;

constexpr const char* cancelledMessage = "Cancelled.";
constexpr const char* connectTimedOutMessage = "Connection timed out.";
constexpr const char* readTimedOutMessage = "The server did not answer in time.";
constexpr const char* noAnswerMessage = "The server closed the connection without an answer.";
constexpr const char* cutMessage = "The server closed the connection before the list was complete.";
constexpr const char* notHttpMessage = "The server's answer is not valid HTTP.";

// Awaiting with this token stores the outcome in ec instead of throwing, so ec has to outlive the
// operation it is passed to.
auto token(error_code& ec) {
    return asio::redirect_error(asio::use_awaitable, ec);
}

bool isRedirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A system's text as a sentence: "Connection refused."
std::string sentence(std::string text) {
    if (!text.empty()) {
        text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
        if (text.back() != '.')
            text += '.';
    }
    return text;
}

std::string opensslReason(const error_code& ec) {
    // OpenSSL returns null for a code it has no reason text for; the error code's own message
    // stands in then.
    const char* reason = ERR_reason_error_string(static_cast<unsigned long>(ec.value()));
    return reason != nullptr ? reason : ec.message();
}

// One fetch with its redirects; lives in the fetch's coroutine frame.
class ListFetch {
public:
    // The total time starts to run here, before the first lookup, and a redirect does not renew
    // it.
    ListFetch(ListFetchLimits limits, ListFetchProgress progress,
              std::shared_ptr<FetchCancel> cancel, asio::any_io_executor executor)
        : m_limits(limits), m_progress(std::move(progress)), m_cancel(std::move(cancel)),
          m_executor(std::move(executor)), m_deadline(Clock::now() + limits.total) {}

    asio::awaitable<ListFetchResult> run(std::string address) {
        // With maxListRedirects at 5 this makes up to six requests: the first five redirects are
        // followed, and one more in answer to the sixth request ends the fetch.
        for (int redirects = 0;; ++redirects) {
            ProbeUrl url;
            if (!addressUsable(address, url))
                co_return failed();
            std::string location;
            std::string body;
            if (!co_await request(url, location, body))
                co_return failed();
            // request() rejects a redirect without a Location, so an empty location here can only
            // mean that body holds a 2xx answer.
            if (location.empty())
                co_return decoded(std::move(body));
            if (redirects == maxListRedirects) {
                m_error = "Too many redirects.";
                co_return failed();
            }
            address = redirectTarget(url, location);
        }
    }

private:
    // Cancellation wins over a message already set, since closing the connection makes the pending
    // step fail with an error of its own. Moves m_error out, so it has to be the last step of a
    // fetch.
    ListFetchResult failed() {
        if (cancelled())
            m_error = cancelledMessage;
        return ListFetchResult{false, {}, std::move(m_error)};
    }

    ListFetchResult decoded(std::string body) {
        try {
            return ListFetchResult{true, decodeText(std::move(body)), {}};
        } catch (const TextDecodeError& error) {
            return ListFetchResult{
                false, {}, "The list's text cannot be decoded: " + std::string(error.what())};
        }
    }

    // Returns false so that a step can store its message and end in one statement.
    bool fail(std::string message) {
        m_error = std::move(message);
        return false;
    }

    bool cancelled() const { return m_cancel && m_cancel->cancelled(); }

    bool addressUsable(const std::string& address, ProbeUrl& url) {
        switch (parseProbeUrl(address, url)) {
        case UrlProblem::None:
            return true;
        case UrlProblem::UnknownScheme:
            return fail("Only http and https addresses can be loaded.");
        case UrlProblem::BadPort:
            return fail("The address has an invalid port.");
        case UrlProblem::NoHost:
            break;
        }
        return fail("The address has no host.");
    }

    // The end of one wait: its own limit (none at 0 or below) or the total.
    Clock::time_point waitEnd(std::int32_t limitMs) const {
        if (limitMs <= 0)
            return m_deadline;
        // With 10 s allowed for the wait but 4 s of the total left, it ends after 4 s.
        return std::min(m_deadline, Clock::now() + std::chrono::milliseconds(limitMs));
    }

    // A wait that ran out: the total's message when that was the limit.
    bool timedOut(const char* message) {
        // waitEnd() caps its waits at m_deadline, so the clock tells which of the two limits ran
        // out.
        if (Clock::now() >= m_deadline) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(m_limits.total).count();
            return fail("The list did not arrive within " + std::to_string(seconds) +
                        (seconds == 1 ? " second." : " seconds."));
        }
        return fail(message);
    }

    // One request to url: a redirect's Location, or the body of a 2xx answer.
    asio::awaitable<bool> request(const ProbeUrl& url, std::string& location, std::string& body) {
        // Taken before the lookup, so that lookup and connect share one limit: with 5 s allowed, a
        // lookup of 2 s leaves 3 s to connect.
        const Clock::time_point connectEnd = waitEnd(m_limits.connectTimeoutMs);
        const auto endpoint =
            co_await lookUpEndpoint(url.host, url.ipv6Literal, url.port, connectEnd);
        // No hook lives during the lookup, so a cancel in that time only sets the flag and is
        // noticed here.
        if (cancelled())
            co_return false;
        if (!endpoint) {
            if (Clock::now() >= connectEnd)
                co_return timedOut(connectTimedOutMessage);
            co_return fail("Host not found: " + url.host);
        }

        beast::tcp_stream tcp(m_executor);
        // Declared after tcp and so destroyed before it: the hook's reference to tcp must not
        // outlive the stream. If the cancel came before this line, the hook's constructor posts
        // the close itself.
        const FetchCancel::Hook hook(m_cancel, m_executor, [&tcp] { tcp.close(); });
        error_code ec;
        tcp.expires_at(connectEnd);
        co_await tcp.async_connect(*endpoint, token(ec));
        if (cancelled())
            co_return false;
        if (ec == beast::error::timeout)
            co_return timedOut(connectTimedOutMessage);
        if (ec)
            co_return fail(sentence(ec.message()));

        TimedStream timed(tcp);
        timed.setReadTimeout(std::max(m_limits.readTimeoutMs, 0));
        timed.setDeadline(m_deadline);
        if (!url.https)
            co_return co_await exchange(timed, url, location, body);

        ssl::context* context = directTlsContext();
        if (context == nullptr)
            co_return fail("TLS cannot be set up on this system.");
        // The TLS stream only refers to timed, which does its reads and writes, so timed has to
        // live until the exchange ends.
        ssl::stream<TimedStream&> stream(timed, *context);
        if (!prepareTlsConnection(stream.native_handle(), url.host, url.ipv6Literal))
            co_return fail("The secure connection failed: " + tlsErrorText(ERR_get_error()));
        timed.setHandshake(true);
        co_await stream.async_handshake(ssl::stream_base::client, token(ec));
        timed.setHandshake(false);
        if (cancelled())
            co_return false;
        if (ec)
            co_return handshakeFailed(ec, stream.native_handle());
        co_return co_await exchange(stream, url, location, body);
    }

    bool handshakeFailed(const error_code& ec, SSL* native) {
        if (ec == beast::error::timeout)
            return timedOut(readTimedOutMessage);
        // Asked before the general TLS errors because a rejected certificate also arrives as one
        // of those, with a less exact reason.
        if (const long verify = SSL_get_verify_result(native); verify != X509_V_OK)
            return fail(std::string("The server's certificate is not trusted: ") +
                        X509_verify_cert_error_string(verify) + ".");
        if (ec == ssl::error::stream_truncated || ec == asio::error::eof)
            return fail("The secure connection failed: the server closed the connection.");
        if (ec.category() == asio::error::get_ssl_category())
            return fail("The secure connection failed: " + opensslReason(ec) + ".");
        return fail(sentence(ec.message()));
    }

    // A failed read of the answer.
    bool readFailed(const error_code& ec, bool headDone) {
        if (ec == beast::error::timeout)
            return timedOut(readTimedOutMessage);
        if (ec == http::error::body_limit)
            return fail(listTooLargeMessage(m_limits.sizeCap));
        // headDone tells a list that was cut short from a server that never sent a complete head.
        if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
            ec == ssl::error::stream_truncated || ec == asio::error::eof ||
            ec == asio::error::connection_reset)
            return fail(headDone ? cutMessage : noAnswerMessage);
        // These errors share Beast's HTTP category with those handled above, so this test has to
        // come after them. What is left is a malformed answer or, for example, a head beyond
        // headerLimit.
        if (ec.category() == error_code(http::error::bad_version).category())
            return fail(notHttpMessage);
        if (ec.category() == asio::error::get_ssl_category())
            return fail("The secure connection failed: " + opensslReason(ec) + ".");
        return fail(sentence(ec.message()));
    }

    // Works alike over the plain stream and the TLS one. On success location is set for a
    // redirect, otherwise body holds the answer. A redirect's own body is left unread, since the
    // connection ends with the caller's scope.
    template <class Stream>
    asio::awaitable<bool> exchange(Stream& stream, const ProbeUrl& url, std::string& location,
                                   std::string& body) {
        const std::string request = originRequest(url, userAgent);
        error_code ec;
        co_await asio::async_write(stream, asio::buffer(request), token(ec));
        if (cancelled())
            co_return false;
        if (ec)
            co_return readFailed(ec, false);

        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.header_limit(headerLimit);
        // A Content-Length above the cap can fail the header read already; a body without a length
        // fails once it grows past the cap. Both reach readFailed(), which tests for this error
        // whatever headDone is.
        parser.body_limit(m_limits.sizeCap);
        co_await http::async_read_header(stream, buffer, parser, token(ec));
        if (cancelled())
            co_return false;
        if (ec)
            co_return readFailed(ec, false);

        const auto& head = parser.get();
        const unsigned status = head.result_int();
        if (isRedirect(status)) {
            const auto target = head[http::field::location];
            location.assign(target.data(), target.size());
            if (location.empty())
                co_return fail("The server's redirect (HTTP " + std::to_string(status) +
                               ") gives no address.");
            co_return true;
        }
        if (status < 200 || status > 299) {
            // The standard phrase stands in when the server sends none, so a bare 404 reads "HTTP
            // 404 Not Found".
            auto reason = head.reason();
            if (reason.empty())
                reason = http::obsolete_reason(head.result());
            co_return fail(safePeerText("HTTP " + std::to_string(status) + " " +
                                        std::string(reason.data(), reason.size())));
        }

        std::optional<std::uint64_t> total;
        if (const auto length = parser.content_length())
            total = *length;
        if (m_progress)
            m_progress(0, total);
        // An answer without a body, such as a 204, is done with its head and skips the loop.
        while (!parser.is_done()) {
            co_await http::async_read_some(stream, buffer, parser, token(ec));
            if (cancelled())
                co_return false;
            // Servers often end a TLS connection without its closing message;
            // for a body that ends with the connection, that is its end.
            if (ec == ssl::error::stream_truncated && parser.need_eof())
                parser.put_eof(ec);
            // put_eof() clears ec when the body may end here, and the loop then stops at
            // is_done().
            if (ec)
                co_return readFailed(ec, true);
            if (m_progress)
                m_progress(parser.get().body().size(), total);
        }
        body = std::move(parser.get().body());
        co_return true;
    }

    const ListFetchLimits m_limits;
    const ListFetchProgress m_progress;
    const std::shared_ptr<FetchCancel> m_cancel;
    const asio::any_io_executor m_executor;
    const Clock::time_point m_deadline;
    std::string m_error;
};

} // namespace

// The parameters are taken by value because the coroutine's body runs only once it is awaited,
// when a caller's temporaries may be gone.
asio::awaitable<ListFetchResult> fetchListText(std::string address, ListFetchLimits limits,
                                               ListFetchProgress progress,
                                               std::shared_ptr<FetchCancel> cancel) {
    ListFetch fetch(limits, std::move(progress), std::move(cancel),
                    co_await asio::this_coro::executor);
    co_return co_await fetch.run(std::move(address));
}

std::string listTooLargeMessage(std::uint64_t sizeCap) {
    constexpr std::uint64_t mebibyte = std::uint64_t(1) << 20;
    // A cap of 1572864 bytes, one and a half mebibytes, is given in bytes, since whole MB could
    // not state it exactly.
    if (sizeCap >= mebibyte && sizeCap % mebibyte == 0)
        return "The list is larger than " + std::to_string(sizeCap / mebibyte) + " MB.";
    return "The list is larger than " + std::to_string(sizeCap) + " bytes.";
}

} // namespace sievegate
