/*
 * Connects to an upstream and, where its protocol or the purpose asks for it, has it open the way
 * on to the target. dialUpstream looks up the host, connects, then runs the handshake that fits
 * the protocol on the same stream. Failures travel as text through all the steps, an empty string
 * meaning success, so a helper's result is returned as it stands.
 */
#include "engine/gateway/upstreamdial.h"

#include "engine/probe/httprequests.h"
#include "engine/probe/namelookup.h"
#include "engine/probe/probefailures.h"
#include "engine/probe/probeurl.h"
#include "engine/probe/proxyhandshake.h"
#include "engine/probe/responsereader.h"
#include "engine/probe/socketerror.h"
#include "engine/probe/socksmessages.h"
#include "engine/probe/timedstream.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace sievegate {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

std::string noNameMessage() {
    return socketErrorMessage(hostNotFoundError);
}

// Asks an HTTP upstream for a tunnel with CONNECT. Any status from 200 to 299 opens it; another
// one, such as 407, comes back as a failure made from the status line.
net::awaitable<std::string> httpTunnel(TimedStream& timed, const Upstream& upstream,
                                       const DialTarget& target) {
    ProbeUrl url;
    url.https = true;
    url.host = target.host;
    url.ipv6Literal = target.ipv6Literal;
    url.port = target.port;
    const std::string request = connectRequest(url, {}, upstream.username, upstream.password);
    ResponseReader reader;
    if (std::string failure = co_await connectExchange(timed, reader, request); !failure.empty())
        co_return failure;
    if (const unsigned status = reader.status(); status < 200 || status > 299)
        co_return statusLineFailure(reader.statusLine());
    co_return std::string();
}

net::awaitable<std::string> socks4Tunnel(TimedStream& timed, const Upstream& upstream,
                                         const DialTarget& target, Clock::time_point deadline) {
    // Refused before any SOCKS bytes are sent, though the upstream is already connected by now.
    if (target.ipv6Literal)
        co_return "SOCKS 4 can't reach an IPv6 address.";
    boost::system::error_code ec;
    // The parse decides the form of the request: an IPv4 literal goes as an address even to a
    // SOCKS 4a upstream, and only a name takes one of the branches below.
    const auto literal = net::ip::make_address_v4(target.host, ec);
    std::string request;
    if (!ec) {
        request = socks4Request(target.port, literal.to_bytes(), upstream.username);
    } else if (upstream.protocol == Protocol::Socks4a) {
        request = socks4aRequest(target.port, upstream.username, target.host);
    } else {
        // SOCKS 4 takes only addresses: the name is looked up here.
        auto found = co_await lookUpName(target.host, deadline);
        if (!found)
            co_return noNameMessage();
        request = socks4Request(target.port, found->to_bytes(), upstream.username);
    }
    co_return co_await socks4Handshake(timed, std::move(request));
}

} // namespace

net::awaitable<std::string> dialUpstream(boost::beast::tcp_stream& stream, const Upstream& upstream,
                                         const DialTarget& target, DialPurpose purpose,
                                         const GatewayConfig& config) {
    // Fixed before the lookup, so time spent on looking up and connecting comes off what the
    // handshake has left. With 10 s to connect and 20 s to read, a connection made after 8 s
    // leaves 22 s.
    const Clock::time_point deadline = Clock::now() + config.connectTimeout + config.readTimeout;
    // The host is kept without brackets and apart from its port, so a colon in it can only mean an
    // IPv6 literal.
    auto peer = co_await lookUpEndpoint(upstream.host, upstream.host.find(':') != std::string::npos,
                                        upstream.port, Clock::now() + config.connectTimeout);
    if (!peer)
        co_return noNameMessage();
    boost::system::error_code ec;
    stream.expires_after(config.connectTimeout);
    co_await stream.async_connect(*peer, net::redirect_error(net::use_awaitable, ec));
    if (ec)
        co_return connectFailure(ec);
    // The result isn't looked at: a connection without this option still works, only with small
    // writes possibly held back.
    stream.socket().set_option(tcp::no_delay(true), ec);

    TimedStream timed(stream);
    timed.setReadTimeout(static_cast<std::int32_t>(config.readTimeout.count()));
    timed.setHandshake(true);
    timed.setDeadline(deadline);
    std::string failure;
    switch (upstream.protocol) {
    case Protocol::Http:
        // For Forward the open connection is enough, and failure stays empty. The SOCKS upstreams
        // below need their handshake for either purpose.
        if (purpose == DialPurpose::Tunnel)
            failure = co_await httpTunnel(timed, upstream, target);
        break;
    case Protocol::Socks4:
    case Protocol::Socks4a:
        failure = co_await socks4Tunnel(timed, upstream, target, deadline);
        break;
    case Protocol::Socks5:
        failure = co_await socks5Handshake(timed, target.host, target.ipv6Literal, target.port,
                                           upstream.username, upstream.password);
        break;
    case Protocol::Direct:
        break;
    }
    // Takes the connect limit off the stream, which would otherwise still apply to the reads and
    // writes of whoever uses it next.
    stream.expires_never();
    co_return failure;
}

} // namespace sievegate
