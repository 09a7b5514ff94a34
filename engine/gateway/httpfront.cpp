/*
 * Serves one HTTP proxy client from its request head to the end of the connection. The head yields
 * the credentials, which decide admission and fill m_pick, the wish for a country or session that
 * steers the choice of upstream. CONNECT then goes to tunnel() and any other method to forward();
 * both dial through tryUpstreams and finish in relayTunnel, which moves bytes without parsing, so
 * only one request per connection is interpreted. The request and the bytes behind it belong to
 * m_reader, which may be released only after their last use.
 */
#include "engine/gateway/httpfront.h"

#include "engine/gateway/frontmessages.h"
#include "engine/gateway/frontrules.h"
#include "engine/gateway/tunnelrelay.h"
#include "engine/gateway/upstreamtries.h"
#include "engine/judge/requestheadreader.h"
#include "engine/platform/asciicase.h"
#include "engine/probe/probefailures.h"
#include "engine/probe/probeurl.h"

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

// Ends in its own line break because it is handed to gatewayAnswer as a complete header line.
constexpr const char* authenticateHeader =
    "Proxy-Authenticate: Basic realm=\"sievegate-gateway\"\r\n";
// The most that is read from an upstream before a try counts as good. It does not limit the
// answer, as the rest follows through relayTunnel.
constexpr std::size_t firstAnswerBytes = 4096;

// Puts a failure into ec instead of throwing it through the coroutine, so each caller has to look
// at ec after its co_await. ec must live until the operation ends.
auto frontToken(error_code& ec) {
    return net::redirect_error(net::use_awaitable, ec);
}

// Lives in the frame of serveHttpClient, which awaits serve(), so the member coroutines can rely
// on this until they finish.
class HttpClient {
public:
    HttpClient(tcp::socket socket, GatewayContext& gateway)
        : m_client(std::move(socket)), m_gateway(gateway), m_config(gateway.config),
          m_reader(std::make_unique<RequestHeadReader>()) {
        m_reader->setBodiesAllowed(true);
    }

    net::awaitable<void> serve() {
        if (!co_await readHead())
            co_return;
        const JudgeRequest& request = m_reader->request();
        std::string userName;
        std::string password;
        // The loop does not stop at a match: the last header that decodes wins, and one that
        // doesn't decode is passed over. Without a usable header both strings stay empty and
        // admitClient decides on those.
        for (const auto& [name, value] : request.headers) {
            if (!equalsIgnoringAsciiCase(name, "Proxy-Authorization"))
                continue;
            if (auto credentials = basicCredentials(value)) {
                userName = std::move(credentials->first);
                password = std::move(credentials->second);
            }
        }
        auto user = admitClient(m_config, userName, password);
        if (!user)
            co_return co_await answer(407, "Proxy authentication required.", authenticateHeader);
        m_pick.country = user->country;
        m_pick.session = user->session;
        if (request.method == "CONNECT")
            co_await tunnel(request);
        else
            co_await forward(request);
    }

private:
    net::awaitable<bool> readHead() {
        // Set once for the whole head; renewing it per read would let a client hold the connection
        // by sending a byte at a time.
        m_client.expires_after(m_config.headTimeout);
        for (;;) {
            error_code ec;
            const auto space = m_reader->space();
            const std::size_t got = co_await m_client.async_read_some(
                net::buffer(space.data(), space.size()), frontToken(ec));
            if (ec) {
                if (ec == beast::error::timeout && m_reader->started())
                    co_await answer(408, "The request head took too long.");
                co_return false;
            }
            switch (m_reader->commit(got)) {
            case RequestHeadReader::Outcome::NeedMore:
                break;
            case RequestHeadReader::Outcome::Complete:
                co_return true;
            case RequestHeadReader::Outcome::Failed:
                co_await answer(m_reader->failure(), "The request could not be read.");
                co_return false;
            }
        }
    }

    net::awaitable<void> answer(unsigned status, std::string_view text,
                                std::string_view extraHeaders = {}) {
        const std::string bytes = gatewayAnswer(status, text, extraHeaders);
        error_code ec;
        // A fresh limit, because the one set for the head may have run out while upstreams were
        // being tried.
        m_client.expires_after(m_config.readTimeout);
        co_await net::async_write(m_client, net::buffer(bytes), frontToken(ec));
        // Lets the client read the answer to its end and then see the stream close. The result is
        // ignored, as the connection is over either way.
        m_client.socket().shutdown(tcp::socket::shutdown_send, ec);
    }

    // The client's 502 and the log line carry the same text; the log adds which request it was.
    net::awaitable<void> failed(const TryOutcome& outcome, const std::string& where) {
        const std::string text = outcome.failureText();
        if (m_gateway.log)
            m_gateway.log(where + ": " + text);
        co_await answer(502, text);
    }

    // Each refusal comes before the dial, so a forbidden target costs no upstream a try. The 200
    // goes out only once an upstream is connected, so up to then a failure can still be answered
    // with a 502.
    net::awaitable<void> tunnel(const JudgeRequest& request) {
        auto target = authorityTarget(request.target);
        if (!target)
            co_return co_await answer(400, "CONNECT needs a host and a port.");
        if (!connectPortAllowed(m_config, target->port))
            co_return co_await answer(403, "CONNECT to port " + std::to_string(target->port) +
                                               " is not allowed.");
        if (isOwnAddress(m_gateway.ownEndpoints, *target))
            co_return co_await answer(403, "The gateway does not forward to itself.");
        std::unique_ptr<beast::tcp_stream> upstream;
        // No step after the dial is passed: in a tunnel the client's own bytes come next, and they
        // can't be sent before it has the 200.
        TryOutcome outcome = co_await tryUpstreams(m_gateway.pool, m_config, m_pick, *target,
                                                   DialPurpose::Tunnel, upstream, {});
        if (!outcome.slot)
            co_return co_await failed(outcome, request.target);
        error_code ec;
        static constexpr std::string_view established =
            "HTTP/1.1 200 Connection established\r\n\r\n";
        m_client.expires_after(m_config.readTimeout);
        co_await net::async_write(m_client, net::buffer(established), frontToken(ec));
        if (ec)
            co_return;
        // Bytes the client sent after its head (a TLS hello, often) go first.
        if (const std::string_view rest = m_reader->rest(); !rest.empty()) {
            upstream->expires_after(m_config.readTimeout);
            co_await net::async_write(*upstream, net::buffer(rest), frontToken(ec));
            if (ec)
                co_return;
            // relayTunnel is not given these bytes, so they are counted here.
            outcome.slot->bytesSent += rest.size();
        }
        // Both request and rest point into the reader, so neither may be used from here on.
        m_reader.reset();
        co_await relayTunnel(m_client, *upstream, *outcome.slot, m_config.idleTimeout);
    }

    // Passes on one plain request. The send step below runs inside each try, so that an upstream
    // which takes the connection but gives no answer can still be replaced by the next one.
    // connectPorts governs tunnels and is not consulted here.
    net::awaitable<void> forward(const JudgeRequest& request) {
        ProbeUrl url;
        if (request.target.size() < 7 ||
            !equalsIgnoringAsciiCase(request.target.substr(0, 7), "http://") ||
            parseProbeUrl(request.target, url) != UrlProblem::None)
            co_return co_await answer(400, "A proxy request needs an absolute http:// address.");
        const DialTarget target{url.host, url.ipv6Literal, url.port};
        if (isOwnAddress(m_gateway.ownEndpoints, target))
            co_return co_await answer(403, "The gateway does not forward to itself.");
        const bool retryable = isRetryable(request);
        // Declared outside send because the bytes read in the successful try are written to the
        // client after tryUpstreams has returned.
        std::string firstBytes;
        AfterDial send = [&](beast::tcp_stream& upstream,
                             UpstreamSlot& slot) -> net::awaitable<TryStep> {
            // Built anew in each try, since the head depends on the upstream it goes to. Body
            // bytes that arrived together with the client's head are appended.
            std::string head = forwardedHead(request, url, slot.upstream);
            head += m_reader->rest();
            error_code ec;
            upstream.expires_after(m_config.readTimeout);
            co_await net::async_write(upstream, net::buffer(head), frontToken(ec));
            const bool throughHttp = slot.upstream.protocol == Protocol::Http;
            // Through an HTTP upstream the request reached no origin until the
            // upstream answers; a safe request without an answer goes to the
            // next one. Through a tunnel it may have reached the origin.
            const bool mayRetry = throughHttp && retryable;
            if (ec)
                co_return TryStep{writeFailure(ec), mayRetry};
            slot.bytesSent += head.size();
            // With no retry possible there is no point in waiting for the answer here; the try
            // counts as good once the request is written, and relayTunnel brings the answer.
            if (!mayRetry)
                co_return TryStep{};
            firstBytes.resize(firstAnswerBytes);
            upstream.expires_after(m_config.readTimeout);
            const std::size_t got =
                co_await upstream.async_read_some(net::buffer(firstBytes), frontToken(ec));
            // Cut to size before the check of ec, so that a failed try leaves no zero filler to be
            // sent to the client.
            firstBytes.resize(got);
            // Reached only when mayRetry holds, hence the plain true.
            if (ec)
                co_return TryStep{readFailure(ec, {}), true};
            co_return TryStep{};
        };
        std::unique_ptr<beast::tcp_stream> upstream;
        TryOutcome outcome = co_await tryUpstreams(m_gateway.pool, m_config, m_pick, target,
                                                   DialPurpose::Forward, upstream, send);
        if (!outcome.slot)
            co_return co_await failed(outcome, request.method + " " + url.absoluteForm());
        // Not earlier: each try reads the head and rest() again, and the failure text above needs
        // request.method.
        m_reader.reset();
        // Empty unless send waited for the answer. Of a 10000-byte answer at most 4096 bytes go
        // out here and the others through the relay.
        if (!firstBytes.empty()) {
            error_code ec;
            m_client.expires_after(m_config.readTimeout);
            co_await net::async_write(m_client, net::buffer(firstBytes), frontToken(ec));
            if (ec)
                co_return;
            outcome.slot->bytesReceived += firstBytes.size();
            // The swap gives the memory back, whereas clear() could keep it for as long as the
            // relay runs.
            std::string().swap(firstBytes);
        }
        // Carries what is left of the answer, and in the other direction what is left of a request
        // body.
        co_await relayTunnel(m_client, *upstream, *outcome.slot, m_config.idleTimeout);
    }

    beast::tcp_stream m_client;
    GatewayContext& m_gateway;
    const GatewayConfig& m_config;
    // 16 KiB: dropped once the head has gone on, so that a tunnel held open
    // keeps only its relay buffers.
    std::unique_ptr<RequestHeadReader> m_reader;
    PickRequest m_pick;
};

} // namespace

// The socket is taken by value and client is a local, so both last until serve() has finished.
net::awaitable<void> serveHttpClient(tcp::socket socket, GatewayContext& gateway) {
    HttpClient client(std::move(socket), gateway);
    co_await client.serve();
}

} // namespace sievegate
