#include "cli/progressline.h"

#include <cstdio>

namespace sievegate::cli {

namespace {
std::string clock(double seconds) {
    const auto s = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}
} // namespace

std::string ProgressText(const ProgressCounts& counts, std::size_t total,
                         std::chrono::duration<double> elapsed) {
    const double seconds = elapsed.count();
    const double rate = seconds > 0 ? static_cast<double>(counts.done) / seconds : 0.0;
    std::string left = "--:--";
    if (rate > 0 && total >= counts.done)
        left = clock(static_cast<double>(total - counts.done) / rate);
    char text[160];
    std::snprintf(text, sizeof text, "%zu/%zu rows, %zu success, %zu failed, %.1f rows/s, %s left",
                  counts.done, total, counts.success, counts.failed, rate, left.c_str());
    return text;
}

ProgressLine::ProgressLine(std::size_t total, std::function<ProgressCounts()> counts)
    : m_total(total), m_counts(std::move(counts)), m_start(std::chrono::steady_clock::now()),
      m_thread([this] { run(); }) {}

ProgressLine::~ProgressLine() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    draw();
    std::fputs("\n", stderr);
}

void ProgressLine::run() {
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_stop; }))
        draw();
}

void ProgressLine::draw() {
    const auto text = ProgressText(m_counts(), m_total, std::chrono::steady_clock::now() - m_start);
    // "\r" plus clearing to the end of the line keeps one line that shrinks cleanly.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
}

} // namespace sievegate::cli
