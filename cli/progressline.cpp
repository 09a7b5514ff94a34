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

std::string progressText(const ProgressCounts& counts, std::size_t total,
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

ProgressLine::ProgressLine(boost::asio::io_context& events, std::size_t total,
                           std::function<ProgressCounts()> counts)
    : m_total(total), m_counts(std::move(counts)), m_start(std::chrono::steady_clock::now()),
      m_timer(events) {
    waitForNextDraw();
}

ProgressLine::~ProgressLine() {
    m_timer.cancel();
    draw();
    std::fputs("\n", stderr);
}

void ProgressLine::waitForNextDraw() {
    m_timer.expires_after(std::chrono::milliseconds(250));
    // The handler runs on the event loop's thread while the line lives: the
    // line is destroyed on that thread, after the loop has returned, and a
    // cancelled wait is not drawn.
    m_timer.async_wait([this](const boost::system::error_code& error) {
        if (error)
            return;
        draw();
        waitForNextDraw();
    });
}

void ProgressLine::draw() {
    const auto text = progressText(m_counts(), m_total, std::chrono::steady_clock::now() - m_start);
    // "\r" plus clearing to the end of the line keeps one line that shrinks cleanly.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
}

} // namespace sievegate::cli
