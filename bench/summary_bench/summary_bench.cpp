// The run summary of a large run: what gathering its counts costs per row (on
// the window's thread, where a run's batches arrive), and how long the summary
// window takes to open on a real X server (run.sh starts Xvfb), with the
// longest gap of a 1 ms timer on the window's thread.
#include <QApplication>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/window_run_bench/windowsteps.h"
#include "engine/run/runtally.h"
#include "gui/run/runsummarywindow.h"

namespace sievegate {

namespace {

// A mostly dead list, as public lists are: 2% working, the rest failing in a
// dozen ways; three sources; countries and grades as a judge finds them.
struct Outcomes {
    std::vector<std::string> errors;
    std::vector<ProxyFacts> facts;
};

Outcomes sampleOutcomes() {
    Outcomes outcomes;
    outcomes.errors = {"Socket Error # 10061 Connection refused.",
                       "Socket Error # 10060 Connection timed out.",
                       "Read timed out.",
                       "Socks server did not respond.",
                       "Empty response.",
                       "Expected text not found.",
                       "HTTP/1.1 403 Forbidden",
                       "HTTP/1.1 407 Proxy Authentication Required",
                       "Connection Closed Gracefully.",
                       "Socket Error # 10054 Connection reset by peer.",
                       "Socks5 authentication failed.",
                       "Host not found."};
    std::mt19937 random(7);
    const char* countries[] = {"US", "DE", "NL", "FR", "RU", "BR", "IN", "CN", "GB", "", "SE"};
    std::lognormal_distribution<double> latency(std::log(180'000.0), 0.8);
    for (int i = 0; i < 4096; ++i) {
        ProxyFacts facts;
        facts.timings.firstByte = static_cast<std::int64_t>(latency(random));
        facts.country = countries[random() % std::size(countries)];
        facts.anonymity = static_cast<Anonymity>(random() % 4);
        outcomes.facts.push_back(std::move(facts));
    }
    return outcomes;
}

} // namespace

} // namespace sievegate

int main(int argc, char** argv) {
    using namespace sievegate;
    using Clock = std::chrono::steady_clock;
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    QApplication application(argc, argv);

    const Outcomes outcomes = sampleOutcomes();
    auto tally = std::make_shared<RunTally>();
    const auto fed = Clock::now();
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t source = row % 3;
        if (row % 50 == 0)
            tally->add(RowStatus::Success, {}, &outcomes.facts[row % outcomes.facts.size()],
                       source);
        else
            tally->add(RowStatus::Failed, outcomes.errors[(row * 7) % outcomes.errors.size()],
                       nullptr, source);
    }
    const double feedMs = std::chrono::duration<double, std::milli>(Clock::now() - fed).count();
    std::printf("summary_bench: %zu rows, %zu working\n", tally->rows(), tally->working());
    std::printf("  gathering the counts        %7.1f ms  (%.0f ns a row)\n", feedMs,
                feedMs * 1e6 / static_cast<double>(rows));

    const std::vector<std::string> sources = {"first.txt", "second.txt",
                                              "https://example.test/list"};
    for (int round = 1; round <= 3; ++round) {
        std::unique_ptr<RunSummaryWindow> window;
        const WindowStep step = measureWindowStep(
            "open Run Summary #" + std::to_string(round),
            [&] {
                window = std::make_unique<RunSummaryWindow>();
                window->showTally(tally, sources);
                window->show();
                // Painted whole before the step ends, as the user first sees it.
                window->repaint();
            },
            [&] {
                return window && window->windowHandle() && window->windowHandle()->isExposed();
            });
        printWindowStep(step);
    }
    return 0;
}
