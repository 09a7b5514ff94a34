// The probe against hostile peers (tests/support/hostilepeers): for each, the
// time to the probe's end and its peak memory, both from the reader's own
// counter and from the process's peak resident set (reset between cases through
// /proc/self/clear_refs). Connect and read time-outs are 1 s each, so the total
// deadline is 11 s.
//
// Then the run-wide bound: many probes on one io_context, each fetching a page
// near the size limit at once, with the peak of page bytes held by all of them.
//
// hostile_bench [CASE-NAME...]: only the cases named.
#include "bench/processmemory.h"
#include "engine/probe/probememory.h"
#include "engine/probe/probe.h"
#include "tests/support/hostilepeers.h"
#include "tests/support/probeproxy.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace {

using namespace sievegate;
using namespace sievegate::testsupport;
using Clock = std::chrono::steady_clock;

using bench::peakResidentKib;
using bench::resetPeakResident;
using bench::residentKib;

ProbeRequest requestFor(std::uint16_t port) {
    ProbeRequest request;
    request.protocol = Protocol::Http;
    request.host = "127.0.0.1";
    request.port = std::to_string(port);
    request.url = "http://origin.test/";
    request.connectTimeout = 1000;
    request.readTimeout = 1000;
    return request;
}

std::string shown(std::string text) {
    if (text.size() > 48)
        text = text.substr(0, 45) + "...";
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32)
            c = '?';
    return text;
}

void hostileCases(const std::set<std::string>& only) {
    std::printf("%-38s %9s %12s %12s  %s\n", "case", "seconds", "counter KiB", "peak RSS KiB",
                "message");
    for (const HostilePeer& hostile : hostilePeers()) {
        if (!only.empty() && !only.count(hostile.name))
            continue;
        ScriptedPeer peer(hostile.script);
        const long base = residentKib();
        resetPeakResident();
        ProbeMemory::resetLargestPeak();
        const auto start = Clock::now();
        const ProbeOutcome outcome = probeProxy(requestFor(peer.port()));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%-38s %9.2f %12zu %12ld  %s\n", hostile.name.c_str(), seconds,
                    ProbeMemory::largestPeak() / 1024, peakResidentKib() - base,
                    shown(outcome.text).c_str());
        std::fflush(stdout);
    }
}

// probes probes at once, each sent a page of pageBytes.
void runBound(int probes, std::size_t pageBytes) {
    const std::string page(pageBytes, 'x');
    ScriptedPeer peer(scripts::answer(
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page));
    boost::asio::io_context context;
    int pages = 0, tooLarge = 0;
    const long base = residentKib();
    resetPeakResident();
    ProbeMemory::resetPeakHeldByAll();
    for (int i = 0; i < probes; ++i) {
        ProbeRequest request = requestFor(peer.port());
        request.readTimeout = 20000;
        boost::asio::co_spawn(context, runProbe(request),
                              [&](std::exception_ptr, ProbeOutcome outcome) {
                                  (outcome.success ? pages : tooLarge) += 1;
                              });
    }
    context.run();
    std::printf("%4d probes x %3zu MiB pages: %3d pages, %3d too large; peak held by all "
                "probes %5zu MiB (budget %zu MiB); peak RSS +%ld MiB\n",
                probes, pageBytes >> 20, pages, tooLarge, ProbeMemory::peakHeldByAll() >> 20,
                ProbeMemory::budget() >> 20, (peakResidentKib() - base) / 1024);
}

} // namespace

int main(int argc, char** argv) {
    std::set<std::string> only(argv + 1, argv + argc);
    hostileCases(only);
    if (only.empty()) {
        runBound(8, 60u << 20);
        runBound(32, 60u << 20);
        runBound(200, 4u << 20);
    }
}
