/*
 * Hands out upstreams to requests in rotation, keeps failing ones out for a while and reports the
 * counts. pick() serves a sticky session from its map or else asks next(), which stays on the
 * current upstream or has scan() move the cursor; succeeded() and failed() then feed back what
 * later picks look at. Slots are shared pointers, so one that replace() drops can live on with
 * whoever holds it. Nothing here locks, so calls on a pool must not overlap.
 */
#include "engine/gateway/upstreampool.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_set>

namespace sievegate {

namespace {

// The number of sessions from which pick() begins to clear out expired ones.
constexpr std::size_t sessionSweepSize = 4096;

// Milliseconds since the Unix epoch of a steady-clock moment.
std::int64_t wallMilliseconds(std::chrono::steady_clock::time_point moment) {
    // The two clocks have no common origin, so only the distance from now is carried over: a
    // moment 5000 ms ahead becomes the wall time now plus 5000.
    const auto fromNow = moment - std::chrono::steady_clock::now();
    const auto wall = std::chrono::system_clock::now() +
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(fromNow);
    return std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
}

} // namespace

UpstreamPool::UpstreamPool(const GatewayConfig& config) : m_config(config) {}

// Swaps in a new list. An upstream whose key was there before keeps its slot, and with it its
// counts, its bench and its sessions; a new key gets a fresh slot.
void UpstreamPool::replace(std::vector<Upstream> upstreams) {
    std::unordered_map<std::string, Slot> old;
    for (Slot& slot : m_slots)
        old.emplace(slot->upstream.key(), slot);
    std::vector<Slot> slots;
    slots.reserve(upstreams.size());
    std::unordered_set<std::string> seen;
    m_countriesKnown = false;
    for (Upstream& upstream : upstreams) {
        std::string key = upstream.key();
        if (!seen.insert(key).second)
            continue; // listed twice, kept once
        // Read here, as the upstream may be moved from further down.
        m_countriesKnown |= !upstream.country.empty();
        auto found = old.find(key);
        if (found != old.end()) {
            // The country is the one field outside the key, so it alone can differ.
            found->second->upstream.country = upstream.country;
            slots.push_back(std::move(found->second));
            old.erase(found);
        } else {
            auto slot = std::make_shared<UpstreamSlot>();
            slot->upstream = std::move(upstream);
            slots.push_back(std::move(slot));
        }
    }
    // Only dropped slots are left in old. The flag stops a session from returning to one that is
    // still held somewhere, and the counts go into the totals, which would otherwise fall at a
    // reload.
    for (auto& [key, slot] : old) {
        slot->removed = true;
        m_goneRequests += slot->requests;
        m_goneFailures += slot->failures;
        m_goneSent += slot->bytesSent;
        m_goneReceived += slot->bytesReceived;
    }
    // The rotation goes on from about where it was.
    if (!m_slots.empty() && !slots.empty())
        m_cursor = m_cursor % slots.size();
    else
        m_cursor = 0;
    m_slots = std::move(slots);
}

// Whether a slot may serve this request now. The country counts only if the request names one and
// the list knows at least one; an upstream of unknown country then doesn't match. A bench ending
// exactly now is over.
bool UpstreamPool::usable(const Slot& slot, const std::string& country,
                          const std::vector<Slot>& tried, Clock::time_point now) const {
    if (slot->removed || slot->benchedUntil > now)
        return false;
    if (m_countriesKnown && !country.empty() && slot->upstream.country != country)
        return false;
    return std::find(tried.begin(), tried.end(), slot) == tried.end();
}

UpstreamPool::Slot UpstreamPool::next(const std::string& country, const std::vector<Slot>& tried,
                                      Clock::time_point now) {
    const std::size_t count = m_slots.size();
    if (count == 0)
        return nullptr;
    // --rotate N keeps the current upstream for N requests while it works; a
    // retry always moves on.
    const unsigned perUpstream =
        m_config.rotation == RotationMode::Every ? std::max(1u, m_config.requestsPerUpstream) : 1;
    // With 3 requests per upstream, scan() sets the uses to 1, two more picks stay here and raise
    // them to 3, and the fourth moves on. An upstream benched in between is left early.
    if (tried.empty() && m_usesOfCurrent > 0 && m_usesOfCurrent < perUpstream) {
        const Slot& current = m_slots[m_cursor % count];
        if (usable(current, country, tried, now)) {
            ++m_usesOfCurrent;
            return current;
        }
    }
    // Before the first pick the uses are 0 and the search starts at the cursor itself; otherwise
    // the first upstream would be skipped. The sum may equal the count, as scan() wraps it round.
    const std::size_t start = m_usesOfCurrent > 0 ? m_cursor + 1 : m_cursor;
    // A retry goes first to an upstream that is working, so that a run of
    // dead ones in the rotation can't use up a request's tries.
    if (!tried.empty())
        if (Slot proven = scan(start, country, tried, now, true))
            return proven;
    return scan(start, country, tried, now, false);
}

// Goes once round the slots from start and makes the first usable one current. With 4 slots and
// start 4 it looks at 0, 1, 2, 3, so a sole upstream is found again. If none fits, the cursor
// stays where it was. provenOnly asks for a success so far and no failures in a row.
UpstreamPool::Slot UpstreamPool::scan(std::size_t start, const std::string& country,
                                      const std::vector<Slot>& tried, Clock::time_point now,
                                      bool provenOnly) {
    const std::size_t count = m_slots.size();
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t index = (start + step) % count;
        const Slot& slot = m_slots[index];
        if (provenOnly && (slot->successes == 0 || slot->failuresInRow > 0))
            continue;
        if (usable(slot, country, tried, now)) {
            m_cursor = index;
            m_usesOfCurrent = 1;
            return slot;
        }
    }
    return nullptr;
}

std::string UpstreamPool::sessionKey(const PickRequest& request) {
    // The country is part of the key: one session name used with two countries holds two
    // upstreams.
    return request.country + '\n' + request.session;
}

void UpstreamPool::sweepSessions(Clock::time_point now) {
    // Below the limit a pick is spared the walk through the map. Sessions still running are kept
    // even above it.
    if (m_sessions.size() < sessionSweepSize)
        return;
    std::erase_if(m_sessions, [now](const auto& entry) { return entry.second.expiry <= now; });
}

UpstreamPool::Slot UpstreamPool::pick(const PickRequest& request, const std::vector<Slot>& tried) {
    const Clock::time_point now = Clock::now();
    const bool sticky = m_config.rotation == RotationMode::Session && !request.session.empty();
    if (!sticky)
        return next(request.country, tried, now);
    sweepSessions(now);
    const std::string key = sessionKey(request);
    if (auto found = m_sessions.find(key); found != m_sessions.end()) {
        // The session holds the slot weakly: lock() gives null once a dropped upstream has no
        // other holder.
        Slot slot = found->second.slot.lock();
        // The expiry isn't pushed back on use, so a session changes its upstream after sessionTtl
        // however busy it is. A retry has the failed slot in tried, and so falls through to a new
        // choice.
        if (slot && found->second.expiry > now && usable(slot, request.country, tried, now))
            return slot;
        m_sessions.erase(found);
    }
    Slot slot = next(request.country, tried, now);
    // Without a slot nothing is stored, and the session's next request chooses afresh.
    if (slot)
        m_sessions[key] = Session{slot, now + m_config.sessionTtl};
    return slot;
}

void UpstreamPool::succeeded(UpstreamSlot& slot) {
    ++slot.successes;
    slot.failuresInRow = 0;
    // The next bench starts again at the plain benchTime.
    slot.benchings = 0;
}

void UpstreamPool::failed(UpstreamSlot& slot, const PickRequest& request) {
    ++slot.failures;
    // The session is given up at the first failure, even if the upstream isn't benched yet, so its
    // next request may get another one.
    if (!request.session.empty())
        m_sessions.erase(sessionKey(request));
    if (++slot.failuresInRow < std::max(1u, m_config.maxErrors))
        return;
    // Benched. Back from a bench it is on trial: one more failure benches it
    // again, for twice as long.
    const unsigned doublings = std::min(slot.benchings, 30u);
    // With a benchTime of 30 s and a limit of 600 s, benches without a success between them last
    // 30, 60, 120, 240, 480 and then 600 s. The cap of 30 doublings keeps the shift within 64
    // bits.
    auto time = m_config.benchTime * (std::int64_t{1} << doublings);
    // A limit set below benchTime doesn't shorten the first bench.
    time = std::min(time, std::max(m_config.benchLimit, m_config.benchTime));
    slot.benchedUntil = Clock::now() + time;
    ++slot.benchings;
    // One below the limit, so a single failure reaches it again: with maxErrors 3 the count goes
    // back to 2.
    slot.failuresInRow = std::max(1u, m_config.maxErrors) - 1;
}

// Dropped slots need no test, as replace() has taken them out of m_slots.
std::size_t UpstreamPool::available() const {
    const Clock::time_point now = Clock::now();
    return static_cast<std::size_t>(
        std::count_if(m_slots.begin(), m_slots.end(),
                      [now](const Slot& slot) { return slot->benchedUntil <= now; }));
}

nlohmann::json UpstreamPool::status() const {
    const Clock::time_point now = Clock::now();
    nlohmann::json upstreams = nlohmann::json::array();
    // The totals start from the dropped upstreams, so they can be more than the sum of the rows
    // listed.
    std::uint64_t requests = m_goneRequests;
    std::uint64_t failures = m_goneFailures;
    std::uint64_t sent = m_goneSent;
    std::uint64_t received = m_goneReceived;
    for (const Slot& slot : m_slots) {
        const bool benched = slot->benchedUntil > now;
        nlohmann::json item;
        item["upstream"] = slot->upstream.label();
        item["country"] = slot->upstream.country.empty() ? nlohmann::json(nullptr)
                                                         : nlohmann::json(slot->upstream.country);
        item["requests"] = slot->requests;
        item["failures"] = slot->failures;
        item["bytes_sent"] = slot->bytesSent;
        item["bytes_received"] = slot->bytesReceived;
        item["state"] = benched ? "benched" : "up";
        item["benched_until_ms"] = benched ? nlohmann::json(wallMilliseconds(slot->benchedUntil))
                                           : nlohmann::json(nullptr);
        upstreams.push_back(std::move(item));
        requests += slot->requests;
        failures += slot->failures;
        sent += slot->bytesSent;
        received += slot->bytesReceived;
    }
    nlohmann::json totals;
    totals["upstreams"] = m_slots.size();
    // available() reads the clock itself, so a bench ending at this very moment may count as over
    // here and still show in its row.
    totals["available"] = available();
    totals["requests"] = requests;
    totals["failures"] = failures;
    totals["bytes_sent"] = sent;
    totals["bytes_received"] = received;
    nlohmann::json answer;
    answer["upstreams"] = std::move(upstreams);
    answer["totals"] = std::move(totals);
    return answer;
}

} // namespace sievegate
