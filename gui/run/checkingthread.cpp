#include "gui/run/checkingthread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "gui/run/runcontrol.h"

namespace {

// Main thread only.
int liveThreadCount = 0;
CheckingThread::StepTimes steps;
// Worker threads.
std::atomic<std::int64_t> waitedNs{0};
std::atomic<std::int64_t> longestWaitNs{0};

void recordWait(std::chrono::nanoseconds took) {
    const std::int64_t ns = took.count();
    waitedNs.fetch_add(ns, std::memory_order_relaxed);
    std::int64_t longest = longestWaitNs.load(std::memory_order_relaxed);
    while (ns > longest && !longestWaitNs.compare_exchange_weak(longest, ns))
        ;
}

void recordStep(std::chrono::nanoseconds took) {
    ++steps.count;
    steps.total += took;
    if (took > steps.longest)
        steps.longest = took;
}

} // namespace

CheckingThread::CheckingThread(RunControl& control) : m_control(&control) {
    ++liveThreadCount;
    // The thread object lives on the main thread, so threadEnded runs there.
    connect(this, &QThread::finished, this, &CheckingThread::threadEnded);
}

CheckingThread::~CheckingThread() {
    --liveThreadCount;
}

int CheckingThread::liveThreads() {
    return liveThreadCount;
}

CheckingThread::StepTimes CheckingThread::stepTimes() {
    StepTimes times = steps;
    times.waited = std::chrono::nanoseconds(waitedNs.load());
    times.longestWait = std::chrono::nanoseconds(longestWaitNs.load());
    return times;
}

void CheckingThread::resetStepTimes() {
    steps = {};
    waitedNs = 0;
    longestWaitNs = 0;
}

void CheckingThread::run() {
    Execute();
}

void CheckingThread::Execute() {
    try {
        sievegate::CheckRun checkRun(rowIds, *this);
        checkRun.CheckProxies();
    } catch (const std::exception& error) {
        m_failure = error.what();
    } catch (...) {
        m_failure = "The check ended by an unknown failure.";
    }
}

void CheckingThread::threadEnded() {
    // The run's own RunFinished did not come: its window still counts it.
    if (!runFinishedDone && m_control && !m_control->closing())
        m_control->runAbandoned(*this);
    if (OnTerminate)
        OnTerminate(this);
    deleteLater();
}

template <class Step> void CheckingThread::onMainThread(Step&& step) {
    std::exception_ptr failure;
    auto call = [&] {
        // On the main thread. The control goes with its window; from then on
        // (and once the program is quitting) steps do nothing.
        if (!m_control || m_control->closing())
            return;
        const auto started = std::chrono::steady_clock::now();
        try {
            step(*m_control);
        } catch (...) {
            // Not into the event loop: the failure belongs to the run.
            failure = std::current_exception();
        }
        recordStep(std::chrono::steady_clock::now() - started);
    };
    // Qt's blocking queued call: one posted event and a semaphore. A queue of
    // steps of its own that wakes the main thread once for several waiting
    // steps was measured too and saved too little to be worth its code.
    const auto asked = std::chrono::steady_clock::now();
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !QMetaObject::invokeMethod(application, call, Qt::BlockingQueuedConnection))
        throw std::runtime_error("The main thread can't be reached.");
    recordWait(std::chrono::steady_clock::now() - asked);
    if (failure)
        std::rethrow_exception(failure);
}

void CheckingThread::ShowCheckingRow(sievegate::RowId id) {
    onMainThread([&](RunControl& control) { control.ShowCheckingRow(id); });
}

void CheckingThread::WaitForMainThread() {
    onMainThread([&](RunControl& control) { control.WaitForMainThread(*this); });
}

void CheckingThread::ShowMultiThreadStatus() {
    onMainThread([&](RunControl& control) { control.ShowMultiThreadStatus(*this); });
}

std::optional<std::string> CheckingThread::ResetRowStatus(sievegate::RowId id) {
    std::optional<std::string> caption;
    onMainThread([&](RunControl& control) { caption = control.ResetRowStatus(*this, id); });
    return caption;
}

void CheckingThread::ShowRowResult(sievegate::RowId id, const sievegate::RowOutcome& outcome,
                                     const std::string& probeResult) {
    onMainThread([&](RunControl& control) { control.ShowRowResult(*this, id, outcome, probeResult); });
}

void CheckingThread::RunFinished() {
    onMainThread([&](RunControl& control) { control.RunFinished(*this); });
}
