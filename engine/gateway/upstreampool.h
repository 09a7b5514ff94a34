#pragma once

#include "engine/gateway/gatewayconfig.h"
#include "engine/gateway/upstream.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sievegate {

// One upstream in the pool with its counts. A connection that uses it holds it,
// so a reload that drops the upstream leaves open tunnels alone.
struct UpstreamSlot {
    using Clock = std::chrono::steady_clock;

    Upstream upstream;
    std::uint64_t requests = 0; // tries started through it
    std::uint64_t failures = 0;
    std::uint64_t bytesSent = 0;     // client to upstream
    std::uint64_t bytesReceived = 0; // upstream to client
    std::uint64_t successes = 0;
    unsigned failuresInRow = 0;
    unsigned benchings = 0; // in a row, without a success between them
    Clock::time_point benchedUntil{};
    bool removed = false; // no longer in the list
};

// What the client asked for, for choosing an upstream.
struct PickRequest {
    std::string country; // empty: any
    std::string session; // empty: none
};

// The upstreams and the rotation over them. Used on one thread (the gateway's
// io_context), like everything of the gateway.
class UpstreamPool {
public:
    using Clock = std::chrono::steady_clock;
    using Slot = std::shared_ptr<UpstreamSlot>;

    explicit UpstreamPool(const GatewayConfig& config);

    // Takes a new list. Upstreams in both keep their counts and bench; those
    // gone are marked removed and leave the rotation.
    void replace(std::vector<Upstream> upstreams);

    // The upstream for the next try of a request, passing over those in tried;
    // null when none is left (none listed, all benched, none of the country).
    Slot pick(const PickRequest& request, const std::vector<Slot>& tried);
    void succeeded(UpstreamSlot& slot);
    // A failed try: counts towards the bench and ends the session that used it.
    void failed(UpstreamSlot& slot, const PickRequest& request);

    std::size_t size() const { return m_slots.size(); }
    // Upstreams in rotation, not benched.
    std::size_t available() const;

    // Every upstream's counts, state and bench end, and the totals.
    nlohmann::json status() const;

private:
    struct Session {
        std::weak_ptr<UpstreamSlot> slot;
        Clock::time_point expiry;
    };

    bool usable(const Slot& slot, const std::string& country, const std::vector<Slot>& tried,
                Clock::time_point now) const;
    Slot scan(std::size_t start, const std::string& country, const std::vector<Slot>& tried,
              Clock::time_point now, bool provenOnly);
    Slot next(const std::string& country, const std::vector<Slot>& tried, Clock::time_point now);
    static std::string sessionKey(const PickRequest& request);
    void sweepSessions(Clock::time_point now);

    const GatewayConfig& m_config;
    std::vector<Slot> m_slots;
    bool m_countriesKnown = false;
    std::size_t m_cursor = 0;
    unsigned m_usesOfCurrent = 0;
    std::unordered_map<std::string, Session> m_sessions;
    // Counts of upstreams that left the list, so that the totals stay whole.
    std::uint64_t m_goneRequests = 0;
    std::uint64_t m_goneFailures = 0;
    std::uint64_t m_goneSent = 0;
    std::uint64_t m_goneReceived = 0;
};

} // namespace sievegate
