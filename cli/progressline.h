#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sievegate::cli {

struct ProgressCounts {
    std::size_t done = 0;
    std::size_t success = 0;
    std::size_t failed = 0;
};

// The progress text: rows done of total, successes, failures, rate and time left.
std::string ProgressText(const ProgressCounts& counts, std::size_t total,
                         std::chrono::duration<double> elapsed);

// Rewrites one progress line on standard error a few times a second while it
// lives. Only meant for a terminal.
class ProgressLine {
public:
    ProgressLine(std::size_t total, std::function<ProgressCounts()> counts);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    void run();
    void draw();

    std::size_t m_total;
    std::function<ProgressCounts()> m_counts;
    std::chrono::steady_clock::time_point m_start;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace sievegate::cli
