/*
 * Runs the tries of one client request: the pool picks an upstream not yet tried, a fresh stream
 * dials it, the optional afterDial step runs on that stream, and the pool hears how it went. The
 * loop ends at the first success, when the pool has nothing left, at the try limit, or when a step
 * forbids another try.
 */
#include "engine/gateway/upstreamtries.h"

#include "engine/probe/probefailures.h"

#include <boost/asio/this_coro.hpp>

namespace sievegate {

namespace net = boost::asio;

std::string TryOutcome::failureText() const {
    if (tries.empty())
        return "No upstream proxy is available.";
    std::string text = tries.size() == 1 ? "The one try failed:"
                                         : "All " + std::to_string(tries.size()) + " tries failed:";
    for (std::size_t i = 0; i < tries.size(); ++i)
        text += "\n" + std::to_string(i + 1) + ". " + tries[i];
    return text;
}

net::awaitable<TryOutcome> tryUpstreams(UpstreamPool& pool, const GatewayConfig& config,
                                        const PickRequest& pick, const DialTarget& target,
                                        DialPurpose purpose,
                                        std::unique_ptr<boost::beast::tcp_stream>& stream,
                                        const AfterDial& afterDial) {
    TryOutcome outcome;
    std::vector<UpstreamPool::Slot> tried;
    const auto executor = co_await net::this_coro::executor;
    // A maxTries of 0 still gives one try.
    for (unsigned attempt = 0; attempt < std::max(1u, config.maxTries); ++attempt) {
        UpstreamPool::Slot slot = pool.pick(pick, tried);
        if (!slot)
            break;
        // Recorded before the dial, so the next pick passes over this upstream however the try
        // ends.
        tried.push_back(slot);
        ++slot->requests;
        stream = std::make_unique<boost::beast::tcp_stream>(executor);
        TryStep step;
        step.failure = co_await dialUpstream(*stream, slot->upstream, target, purpose, config);
        if (step.failure.empty() && afterDial)
            step = co_await afterDial(*stream, *slot);
        if (step.failure.empty()) {
            pool.succeeded(*slot);
            outcome.slot = std::move(slot);
            co_return outcome;
        }
        // Set anew by each failure, so it speaks of the latest one.
        outcome.timedOut =
            step.failure == readTimedOutMessage || step.failure == connectTimedOutMessage;
        outcome.tries.push_back(slot->upstream.label() + ": " + step.failure);
        pool.failed(*slot, pick);
        // Destroying the stream closes its socket, so after a failed last try the caller is left
        // with a null stream.
        stream.reset();
        if (!step.mayRetry)
            break;
    }
    co_return outcome;
}

} // namespace sievegate
