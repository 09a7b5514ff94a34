// The probe against peers that misbehave on purpose: each case ends with its
// message, within the probe's total deadline, and with the reader's memory
// bounded whatever the peer sends.
#include "engine/probe/probememory.h"
#include "tests/engine/probe/probetestsupport.h"
#include "tests/support/hostilepeers.h"

#include <gtest/gtest.h>

#include <chrono>

namespace sievegate {
namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

constexpr std::size_t pageLimit = std::size_t{64} << 20;

TEST(ProbeHostilePeers, EndWithTheirMessageInTimeAndBoundedMemory) {
    constexpr std::int32_t connectMs = 500;
    // Long enough for the peer of endless extension-laden chunks to send its
    // 64 MiB (parsing extensions is slow) before the deadline; the trickling
    // peers take the whole of it.
    constexpr std::int32_t readMs = 800;
    // The probe's own bound (connect time-out plus ten read time-outs), with
    // room to spare on a loaded machine: the probe must never run far past it.
    const auto deadline = std::chrono::milliseconds(connectMs + 10 * readMs);
    const auto latest = deadline + std::chrono::seconds(2);
    for (const HostilePeer& hostile : hostilePeers()) {
        ScriptedPeer peer(hostile.script);
        ProbeMemory::resetLargestPeak();
        const auto start = Clock::now();
        const ProbeOutcome outcome = probeProxy(
            withLimits(testRequest("http://origin.test/", "http", "127.0.0.1", peer.portText()),
                       connectMs, readMs));
        const auto took = Clock::now() - start;
        EXPECT_EQ(outcome, failure(hostile.message)) << hostile.name;
        EXPECT_LT(took, latest) << hostile.name;
        // A page near the limit may be held with its decoded text; anything
        // else never gets past the read buffer's bound.
        const std::size_t memoryBound = hostile.fullPage ? 2 * pageLimit + (2u << 20) : 1u << 20;
        EXPECT_LE(ProbeMemory::largestPeak(), memoryBound) << hostile.name;
        EXPECT_GT(ProbeMemory::largestPeak(), 0u) << hostile.name;
    }
    EXPECT_EQ(ProbeMemory::heldByAll(), 0u) << "every probe gives back what it held";
}

// A page and its decoded text together may take about twice the page limit: a
// page that needs no change comes back without a copy; one whose text is twice
// its size comes back while both fit, and fails beyond.
TEST(ProbeHostilePeers, PagesAndTheirTextFitTwiceTheLimit) {
    struct Case {
        const char* what;
        std::size_t size;
        char byte;
        bool comesBack;
        std::size_t peakAtLeast;
    };
    const std::size_t nearLimit = pageLimit - 1024;
    const std::size_t twoFifths = pageLimit / 5 * 2;
    const Case cases[] = {
        {"ASCII at the limit, no copy", nearLimit, 'x', true, nearLimit},
        {"high bytes, text twice the size", twoFifths, '\xE9', true, 3 * twoFifths},
        {"high bytes at the limit", nearLimit, '\xE9', false, nearLimit},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer(
            scripts::answer("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.size) +
                            "\r\n\r\n" + std::string(c.size, c.byte)));
        ProbeMemory::resetLargestPeak();
        const ProbeOutcome outcome = probeProxy(testRequest(loopbackUrl(peer.port())));
        EXPECT_EQ(outcome.success, c.comesBack) << c.what << ": " << outcome.text.substr(0, 80);
        if (!c.comesBack) {
            EXPECT_EQ(outcome.text, "Response too large.") << c.what;
        }
        EXPECT_GE(ProbeMemory::largestPeak(), c.peakAtLeast) << c.what;
        EXPECT_LE(ProbeMemory::largestPeak(), 2 * pageLimit + (2u << 20)) << c.what;
    }
}

// With the shared budget nearly spent, a probe still gets its guaranteed part
// (a small page comes back), but a large page fails instead of growing the
// process; the budget given back, the same page comes back.
TEST(ProbeHostilePeers, SharedBudgetCapsLargePages) {
    const std::size_t large = 8u << 20;
    ScriptedPeer peer([large](PeerConnection& connection) {
        std::string request = connection.readUntil("\r\n\r\n");
        const std::size_t size = request.find("GET /large") == 0 ? large : 100;
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
                        std::string(size, 'x'));
        connection.drain();
    });
    const std::size_t before = ProbeMemory::budget();
    ProbeMemory::setBudget(ProbeMemory::heldByAll() + (2u << 20));
    EXPECT_EQ(probeProxy(testRequest(loopbackUrl(peer.port(), "/small"))),
              page(std::string(100, 'x')));
    EXPECT_EQ(probeProxy(testRequest(loopbackUrl(peer.port(), "/large"))),
              failure("Response too large."));
    ProbeMemory::setBudget(before);
    EXPECT_EQ(probeProxy(testRequest(loopbackUrl(peer.port(), "/large"))),
              page(std::string(large, 'x')));
}

// A NUL byte in a host or user name would end the name early for the system's
// lookup (or the SOCKS 4 user id): no host has such a name, and nothing is sent.
TEST(ProbeHostilePeers, NamesWithNulAreNotFound) {
    ScriptedPeer peer(scripts::answer(okResponse));
    const std::string host("127.0.0.1\0.evil.test", 20);
    const ProbeOutcome notFound = failure("Socket Error # 11001\r\nHost not found.");
    EXPECT_EQ(probeProxy(testRequest("http://origin.test/", "http", host, peer.portText())),
              notFound);
    EXPECT_EQ(probeProxy(testRequest("http://origin.test/", "socks4", "127.0.0.1", peer.portText(),
                                     std::string("root\0x", 6))),
              notFound);
    EXPECT_EQ(peer.connections(), 0u);
}

} // namespace
} // namespace sievegate
