/*
 * Fetches one URL, directly or through an HTTP or SOCKS proxy, and gives back the page or a
 * failure message, with the times reached on the way. runProbe keeps a Session in its coroutine
 * frame, and the session checks the request, connects to the target or the proxy, opens the route,
 * adds TLS for https and then exchanges request and response. A step that fails stores its message
 * and answers false, which ends the probe. The steps share one socket, one response reader and one
 * deadline, so their order matters and a Session serves a single run.
 */
#include "engine/probe/probe.h"

#include "engine/platform/blanktext.h"
#include "engine/probe/httprequests.h"
#include "engine/probe/namelookup.h"
#include "engine/probe/probefailures.h"
#include "engine/probe/probeurl.h"
#include "engine/probe/proxyhandshake.h"
#include "engine/probe/proxyport.h"
#include "engine/probe/responsereader.h"
#include "engine/probe/socketerror.h"
#include "engine/probe/socksmessages.h"
#include "engine/probe/timedstream.h"
#include "engine/probe/tlscontext.h"
#include "engine/probe/tlsstream.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <utility>

namespace sievegate {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

enum class Route { Direct, HttpProxy, Socks4, Socks4a, Socks5 };

// An empty proxy host means a direct connection whatever the protocol says, so a request with
// Protocol::Socks5 and no host goes straight to the URL's own host.
Route routeFor(Protocol protocol, std::string_view host) {
    if (host.empty())
        return Route::Direct;
    switch (protocol) {
    case Protocol::Http:
        return Route::HttpProxy;
    case Protocol::Socks4:
        return Route::Socks4;
    case Protocol::Socks4a:
        return Route::Socks4a;
    case Protocol::Socks5:
        return Route::Socks5;
    case Protocol::Direct:
        break;
    }
    return Route::Direct;
}

// Makes co_await store a failure in ec instead of throwing. The token refers to ec, so ec must
// outlive the awaited operation; callers keep it as a local of the awaiting coroutine.
auto token(error_code& ec) {
    return net::redirect_error(net::use_awaitable, ec);
}

// State of one probe. The coroutines below are members that use these fields across suspensions,
// so the object must stay in place until run() has finished.
class Session {
public:
    Session(ProbeRequest request, const net::any_io_executor& executor)
        : m_in(std::move(request)), m_tcp(executor), m_timed(m_tcp) {
        // Reads the time-out from m_in, since request has already been moved from here.
        m_timed.setReadTimeout(m_in.readTimeout);
    }

    net::awaitable<ProbeOutcome> run() {
        std::string page;
        m_start = Clock::now();
        // No "?:" between two temporaries here: g++ 12 destroys both in a
        // coroutine.
        const bool fetched = co_await probe(page);
        ProbeOutcome outcome;
        outcome.success = fetched;
        outcome.text = fetched ? std::move(page) : std::move(m_message);
        // Timings go out on failure too: a probe that fails after connecting still reports when it
        // connected.
        outcome.timings = m_timings;
        co_return outcome;
    }

private:
    // Microseconds since the probe started.
    std::int64_t sinceStart(Clock::time_point moment) const {
        return std::chrono::duration_cast<std::chrono::microseconds>(moment - m_start).count();
    }

    // Returns false so that a step can store its message and end in one statement, co_return
    // fail(...). A later call replaces the message.
    bool fail(std::string message) {
        m_message = std::move(message);
        return false;
    }

    net::awaitable<bool> probe(std::string& page) {
        // The system's lookup, like the SOCKS 4 user id field, ends a name at a
        // NUL byte, so the probe would reach another host (or send another user)
        // than the row shows: no host has such a name.
        if (m_in.host.find('\0') != std::string::npos ||
            m_in.username.find('\0') != std::string::npos)
            co_return fail(socketErrorMessage(hostNotFoundError));
        switch (parseProbeUrl(m_in.url, m_url)) {
        case UrlProblem::None:
            break;
        case UrlProblem::UnknownScheme:
            co_return fail("Unknown Protocol");
        case UrlProblem::BadPort:
            co_return fail("Invalid port in URL.");
        case UrlProblem::NoHost:
            co_return fail(socketErrorMessage(hostNotFoundError));
        }
        net::ssl::context* tls = nullptr;
        // The context is fetched before any network work, so a missing one fails at once. For
        // plain http tls stays null, and it is dereferenced only past the branch that returns for
        // plain http.
        if (m_url.https && (tls = probeTlsContext()) == nullptr)
            co_return fail(noTlsMessage);

        // Must come before resolve(), which hands m_deadline to the name lookup; started later,
        // the lookup would have no bound.
        startDeadline();
        m_route = routeFor(m_in.protocol, m_in.host);
        if (m_route == Route::Direct) {
            if (!co_await resolve(m_url.host, m_url.port, m_url.ipv6Literal, m_peer))
                co_return false;
        } else {
            auto port = proxyPortNumber(m_in.port, m_route == Route::HttpProxy ? 8080 : 1080);
            if (!co_await resolve(m_in.host, port, m_in.host.find(':') != m_in.host.npos, m_peer))
                co_return false;
        }
        if (!co_await connect())
            co_return false;
        m_timings.connected = sinceStart(Clock::now());

        bool open = true;
        switch (m_route) {
        case Route::Socks4:
            open = co_await socks4(false);
            break;
        case Route::Socks4a:
            open = co_await socks4(true);
            break;
        case Route::Socks5:
            open = co_await socks5();
            break;
        case Route::HttpProxy:
            // A plain http request is sent to the proxy itself, so nothing needs opening. Only
            // https needs a CONNECT first, because TLS must run end to end with the origin.
            open = !m_url.https || co_await tunnel();
            break;
        case Route::Direct:
            break;
        }
        if (!open)
            co_return false;

        if (!m_url.https) {
            m_timings.tunnelReady = sinceStart(Clock::now());
            std::string request =
                m_route == Route::HttpProxy
                    ? proxyRequest(m_url, m_in.userAgent, m_in.username, m_in.password)
                    : originRequest(m_url, m_in.userAgent);
            co_return co_await fetch(m_timed, std::move(request), page);
        }

        // The layers are TLS over m_timed over m_tcp, so the timed stream's limits also cover the
        // encrypted traffic.
        TlsStream stream(m_timed, tls->native_handle());
        if (!prepareTlsConnection(stream.nativeHandle(), m_url.host, m_url.ipv6Literal))
            co_return fail(noTlsMessage);
        error_code ec;
        m_timed.setHandshake(true);
        co_await stream.asyncHandshake(token(ec));
        // Cleared before ec is looked at, so the handshake setting ends on failure as well as on
        // success.
        m_timed.setHandshake(false);
        if (ec)
            co_return fail(handshakeFailure(ec));
        m_timings.tunnelReady = sinceStart(Clock::now());
        std::string request = originRequest(m_url, m_in.userAgent);
        co_return co_await fetch(stream, std::move(request), page);
    }

    // Names are looked up as IPv4; an IPv6 literal is taken as it stands.
    net::awaitable<bool> resolve(std::string_view host, std::uint16_t port, bool ipv6Literal,
                                 tcp::endpoint& endpoint) {
        error_code ec;
        std::string name(host);
        if (ipv6Literal) {
            auto address = net::ip::make_address_v6(name, ec);
            if (ec)
                co_return fail(socketErrorMessage(hostNotFoundError));
            endpoint = tcp::endpoint(address, port);
            co_return true;
        }
        // A dotted IPv4 literal is used as it stands and takes no lookup thread; the parse error
        // of anything else only means that it is treated as a name.
        if (auto address = net::ip::make_address_v4(name, ec); !ec) {
            endpoint = tcp::endpoint(address, port);
            co_return true;
        }
        // The overall deadline, when there is one, bounds the lookup too.
        auto found = co_await lookUpName(std::move(name), m_deadline);
        if (!found)
            co_return fail(socketErrorMessage(hostNotFoundError));
        endpoint = tcp::endpoint(*found, port);
        co_return true;
    }

    // With both time-outs above 0 a probe lasts at most the connect time-out
    // plus ten read time-outs from its start, name lookups included, so that
    // neither a slow name server nor a peer that trickles a byte per wait can
    // hold a run.
    void startDeadline() {
        const std::int32_t connectMs = m_in.connectTimeout;
        const std::int32_t readMs = m_in.readTimeout;
        // Connect 5000 and read 10000 give 5000 + 10 * 10000 = 105000 ms. The factor is 10LL
        // because a large 32-bit time-out times ten would overflow an int.
        if (readMs > 0 && connectMs > 0)
            m_deadline = Clock::now() + std::chrono::milliseconds(connectMs + 10LL * readMs);
    }

    // One connection attempt to m_peer, within the connect time-out and the
    // overall deadline.
    net::awaitable<bool> connect() {
        const std::int32_t connectMs = m_in.connectTimeout;
        const std::int32_t readMs = m_in.readTimeout;
        // A negative limit counts as already expired, while zero means no connect limit of its
        // own.
        if (connectMs < 0)
            co_return fail(connectTimedOutMessage);
        auto now = Clock::now();
        std::optional<Clock::time_point> expiry;
        if (connectMs > 0)
            expiry = now + std::chrono::milliseconds(connectMs);
        // Remembers which limit is the nearer one, as both end in the same timeout error. With
        // connect 3000 and read 1000 the deadline is 13 s after the start; if the lookup took 11
        // s, about 2 s remain, so the deadline wins and the read time-out message is given.
        bool deadlineFirst = m_deadline && (!expiry || *m_deadline < *expiry);
        if (deadlineFirst)
            expiry = m_deadline;
        if (expiry)
            m_tcp.expires_at(*expiry);
        else
            m_tcp.expires_never();
        error_code ec;
        co_await m_tcp.async_connect(m_peer, token(ec));
        if (ec == beast::error::timeout && deadlineFirst)
            co_return fail(readTimedOutMessage);
        if (ec)
            co_return fail(connectFailure(ec));
        // With no connect limit the deadline counts from the connection.
        if (!m_deadline && readMs > 0)
            m_deadline = Clock::now() + std::chrono::milliseconds(10LL * readMs);
        m_timed.setDeadline(m_deadline);
        co_return true;
    }

    // Completes when all bytes are written or an error occurs. bytes is only a view, so the caller
    // must keep the string alive until then.
    template <class Stream> net::awaitable<bool> send(Stream& stream, std::string_view bytes) {
        error_code ec;
        co_await net::async_write(stream, net::buffer(bytes), token(ec));
        if (ec)
            co_return fail(writeFailure(ec));
        co_return true;
    }

    template <class Stream>
    net::awaitable<bool> fetch(Stream& stream, std::string request, std::string& page) {
        if (!co_await send(stream, request))
            co_return false;
        // Sent: not kept while the answer is awaited.
        std::string().swap(request);
        // The same reader may have taken the proxy's answer to CONNECT, whose first byte must not
        // count as the page's.
        m_reader.forgetFirstByte();
        error_code ec = co_await m_reader.readHead(stream);
        // Recorded before the error check, so a response that breaks off inside its head still
        // reports its first byte.
        if (auto firstByte = m_reader.firstByte())
            m_timings.firstByte = sinceStart(*firstByte);
        if (ec)
            co_return fail(headFailure(ec, m_reader.statusLine(), m_reader.status()));
        // Only 2xx goes on to the body: a 301 or a 404 fails with its status line, and redirects
        // are not followed.
        if (unsigned status = m_reader.status(); status < 200 || status > 299)
            co_return fail(statusLineFailure(m_reader.statusLine()));
        ec = co_await m_reader.readBody(stream);
        if (ec)
            co_return fail(bodyFailure(ec));
        // Taken before takePage, so the time spent making the page text is not counted.
        m_timings.done = sinceStart(Clock::now());
        if (!m_reader.takePage(page))
            co_return fail(tooLargeMessage);
        co_return true;
    }

    // CONNECT through the HTTP proxy. A 407 to credentials that are both given
    // is answered by sending them again, at most three times.
    net::awaitable<bool> tunnel() {
        const std::string request =
            connectRequest(m_url, m_in.userAgent, m_in.username, m_in.password);
        // Without both a user name and a password the first 407 is final.
        const bool mayRepeat = !isBlankText(m_in.username) && !isBlankText(m_in.password);
        for (int repeat = 0;; ++repeat) {
            if (std::string failure = co_await connectExchange(m_timed, m_reader, request);
                !failure.empty())
                co_return fail(std::move(failure));
            unsigned status = m_reader.status();
            if (status >= 200 && status <= 299) {
                // TLS reads from m_timed, not from the reader, so bytes left in the reader would
                // otherwise be taken as the start of the decrypted response.
                m_reader.discardBuffered();
                co_return true;
            }
            // repeat runs from 0 to 3, so at most four CONNECTs are sent; a 407 to the fourth ends
            // the probe with its status line.
            if (status != 407 || !mayRepeat || repeat == 3)
                co_return fail(statusLineFailure(m_reader.statusLine()));
            // Read the refusal to its end; the next CONNECT goes on the same
            // connection when the proxy keeps it, else on a new one.
            error_code ec = co_await m_reader.readBody(m_timed);
            if (ec)
                co_return fail(readFailure(ec, m_reader.statusLine()));
            if (!m_reader.keepsConnection()) {
                m_reader.discardBuffered();
                m_tcp.close();
                // Reconnects to the same m_peer without a new lookup. The deadline already set
                // keeps running, and the connected time stays that of the first connection.
                if (!co_await connect())
                    co_return false;
            }
        }
    }

    // With remoteName the proxy gets the host name and looks it up itself; otherwise the name is
    // resolved here and only its address is sent. to_v4() relies on resolve() giving an IPv4
    // endpoint when ipv6Literal is false.
    net::awaitable<bool> socks4(bool remoteName) {
        std::string request;
        if (remoteName) {
            request = socks4aRequest(m_url.port, m_in.username, m_url.host);
        } else {
            tcp::endpoint origin;
            if (!co_await resolve(m_url.host, m_url.port, false, origin))
                co_return false;
            request = socks4Request(m_url.port, origin.address().to_v4().to_bytes(), m_in.username);
        }
        co_return checked(co_await socks4Handshake(m_timed, std::move(request)));
    }

    net::awaitable<bool> socks5() {
        co_return checked(co_await socks5Handshake(m_timed, m_url.host, m_url.ipv6Literal,
                                                   m_url.port, m_in.username, m_in.password));
    }

    // A handshake's outcome: "" went through, else its failure message.
    bool checked(std::string failure) {
        if (failure.empty())
            return true;
        return fail(std::move(failure));
    }

    const ProbeRequest m_in;
    ProbeUrl m_url;
    Route m_route = Route::Direct;
    tcp::endpoint m_peer;
    // Declared before m_timed, which is constructed from it: members are initialised in
    // declaration order.
    beast::tcp_stream m_tcp;
    TimedStream m_timed;
    ResponseReader m_reader;
    // Empty means no overall limit. Set at most once, by startDeadline() or after the first
    // successful connect(), so repeated CONNECTs cannot extend it.
    std::optional<Clock::time_point> m_deadline;
    std::string m_message;
    Clock::time_point m_start;
    ProbeTimings m_timings;
};

} // namespace

net::awaitable<ProbeOutcome> runProbe(ProbeRequest request) {
    // The session runs on the awaiting coroutine's executor and lives in this frame, which stays
    // suspended until run() is done.
    Session session(std::move(request), co_await net::this_coro::executor);
    co_return co_await session.run();
}

} // namespace sievegate
