/*
 * Times single steps of work on a MainWindow by serving the event loop with a 1 ms timer and
 * noting how far apart its ticks fall. measureLoad and measureListSteps each describe a step as a
 * pair of callbacks, one that starts the work and one that tells when it has settled, and
 * measureWindowStep runs the pair. Everything happens on the calling thread, which has to be the
 * window's own, since both the ticks and the CPU clock describe that thread.
 */
#include "bench/window_run_bench/windowsteps.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "gui/main/mainwindow.h"
#include "gui/main/proxylistmodel.h"
#include "gui/main/shownrowsmodel.h"
#include "tests/gui/support/namedchild.h"

namespace sievegate {

namespace {

using Clock = std::chrono::steady_clock;

// Counts only time the calling thread spent on a processor, so sleeping or waiting in the event
// loop adds nothing. Readings taken on different threads can't be subtracted from each other.
std::chrono::nanoseconds threadCpu() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

double ms(std::chrono::nanoseconds d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

// done() is asked only at a tick, so the measured time runs on to the first tick that finds it
// true, and a done() that stays false keeps the loop running.
WindowStep measureWindowStep(std::string name, const std::function<void()>& start,
                             const std::function<bool()>& done) {
    WindowStep step;
    step.name = std::move(name);
    Clock::time_point lastTick = Clock::now();
    std::chrono::nanoseconds lastCpu = threadCpu();
    Clock::duration longestGap{0};
    std::chrono::nanoseconds longestBusy{0};
    QEventLoop loop;
    QTimer ticker;
    // A coarse timer may shift its ticks, which would blur the gaps being measured.
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        const std::chrono::nanoseconds cpu = threadCpu();
        // The two maxima are kept apart and may come from different gaps: gaps of 40 ms with 5 ms
        // of CPU and 12 ms with 11 ms of CPU give 40 and 11.
        longestGap = std::max(longestGap, now - lastTick);
        longestBusy = std::max(longestBusy, cpu - lastCpu);
        lastTick = now;
        lastCpu = cpu;
        if (done())
            loop.quit();
    });
    const Clock::time_point started = Clock::now();
    // Setting the marks again here keeps the making of the loop and the timer out of the first
    // gap.
    lastTick = started;
    lastCpu = threadCpu();
    const std::chrono::nanoseconds cpuStarted = lastCpu;
    ticker.start(1);
    // The step's own start counts as a gap too: it runs on the window's thread.
    start();
    loop.exec();
    step.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    step.longestGapMs = ms(std::chrono::duration_cast<std::chrono::nanoseconds>(longestGap));
    step.longestBusyGapMs = ms(longestBusy);
    step.mainCpuMs = ms(threadCpu() - cpuStarted);
    return step;
}

void printWindowStep(const WindowStep& step) {
    std::printf("  %-28s %7.3f s  longest gap of a 1 ms timer %7.2f ms  (main-thread CPU in it "
                "%6.2f ms)\n",
                step.name.c_str(), step.seconds, step.longestGapMs, step.longestBusyGapMs);
}

// The file must add at least one row: done() waits for the list to grow past its size before the
// drop, besides no load being pending.
WindowStep measureLoad(MainWindow& window, const std::string& listFile) {
    const std::size_t before = window.model()->list().size();
    return measureWindowStep(
        "load (drop of the list file)",
        [&] {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QString::fromStdString(listFile))});
            const QPointF at(window.width() / 2.0, window.height() / 2.0);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            // sendEvent delivers at once, so data may live on the stack. The enter event goes
            // first, as in a real drag.
            QApplication::sendEvent(&window, &enter);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &drop);
        },
        [&] { return window.listLoadsPending() == 0 && window.model()->list().size() > before; });
}

void measureListSteps(MainWindow& window) {
    auto* table = testsupport::namedChild<QTableView>(&window, "proxyTable");
    auto* status = testsupport::namedChild<QComboBox>(&window, "statusFilterBox");
    QHeaderView* header = table->horizontalHeader();
    ShownRowsModel* shown = window.shownRows();
    const auto orderShown = [shown] { return !shown->orderPending(); };
    const auto click = [header](int column) {
        return [header, column] {
            // Header sections get their mouse events through the viewport. The point lies 5 pixels
            // inside the section, with scrolling already counted in its position.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, 5));
        };
    };
    // The order matters: the second click on the latency column reverses the first one's order,
    // and the last step sets the filter box back to index 0.
    const struct {
        const char* name;
        std::function<void()> start;
    } steps[] = {
        {"sort by latency", click(ProxyListModel::ColumnLatency)},
        {"sort by latency, reversed", click(ProxyListModel::ColumnLatency)},
        {"sort by proxy server", click(ProxyListModel::ColumnProxyServer)},
        {"sort by error", click(ProxyListModel::ColumnError)},
        {"filter: working", [status] { status->setCurrentIndex(1); }},
        {"filter: all", [status] { status->setCurrentIndex(0); }},
    };
    for (const auto& step : steps) {
        WindowStep measured = measureWindowStep(step.name, step.start, orderShown);
        printWindowStep(measured);
        std::printf("  %-28s %d of %d rows shown\n", "", shown->rowCount(),
                    window.model()->rowCount());
    }
}

} // namespace sievegate
