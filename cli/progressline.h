#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace sievegate::cli {

struct ProgressCounts {
    std::size_t done = 0;
    std::size_t success = 0;
    std::size_t failed = 0;
};

// The progress text: rows done of total, successes, failures, rate and time left.
std::string progressText(const ProgressCounts& counts, std::size_t total,
                         std::chrono::duration<double> elapsed);

// Rewrites one progress line on standard error every 250 ms while it lives, from
// a timer on the given event loop, and once more as it goes. Only meant for a
// terminal.
class ProgressLine {
public:
    ProgressLine(boost::asio::io_context& events, std::size_t total,
                 std::function<ProgressCounts()> counts);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    void waitForNextDraw();
    void draw();

    std::size_t m_total;
    std::function<ProgressCounts()> m_counts;
    std::chrono::steady_clock::time_point m_start;
    boost::asio::steady_timer m_timer;
};

} // namespace sievegate::cli
