#pragma once

#include "engine/gateway/upstreamdial.h"
#include "engine/gateway/upstreampool.h"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sievegate {

// How one step after a dial went: "" went through. mayRetry false once the
// request may have reached the origin, so that it is never sent twice.
struct TryStep {
    std::string failure;
    bool mayRetry = true;
};

// The tries of one client request.
struct TryOutcome {
    UpstreamPool::Slot slot;        // the upstream that carries it; null when every try failed
    std::vector<std::string> tries; // "label: message" of each failed try, in order
    bool timedOut = false;          // the last try failed by a time-out

    // For the client: which tries failed and why, or that no upstream was left.
    std::string failureText() const;
};

using AfterDial =
    std::function<boost::asio::awaitable<TryStep>(boost::beast::tcp_stream&, UpstreamSlot&)>;

// Dials the pool's upstreams one after another, at most config.maxTries, until
// one opens the way to target and afterDial (when set) goes through on it. The
// stream that worked stays in stream. Answers at once when no upstream is left.
boost::asio::awaitable<TryOutcome> tryUpstreams(UpstreamPool& pool, const GatewayConfig& config,
                                                const PickRequest& pick, const DialTarget& target,
                                                DialPurpose purpose,
                                                std::unique_ptr<boost::beast::tcp_stream>& stream,
                                                const AfterDial& afterDial);

} // namespace sievegate
