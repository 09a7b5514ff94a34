#include "gui/run/checkingthread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "gui/run/runrowqueue.h"

namespace sievegate {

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

CheckingThread::CheckingThread(RunSteps& steps, RunId run, std::vector<RowId> rowIds)
    : m_steps(&steps), m_run(run), m_rowIds(std::move(rowIds)) {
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
    // A failure that escapes the run's loop is kept for runEnded.
    try {
        CheckRun checkRun(std::move(m_rowIds), *this);
        checkRun.CheckProxies();
    } catch (const std::exception& error) {
        m_failure = error.what();
    } catch (...) {
        m_failure = "The check ended by an unknown failure.";
    }
}

void CheckingThread::threadEnded() {
    if (m_steps)
        m_steps->runEnded(m_run, m_failure);
    deleteLater();
}

template <class Step> void CheckingThread::onMainThread(Step&& step) {
    std::exception_ptr failure;
    auto call = [&] {
        // On the main thread. Once the steps are detached, steps do nothing.
        if (!m_steps)
            return;
        const auto started = std::chrono::steady_clock::now();
        try {
            step(*m_steps);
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

void CheckingThread::ShowCheckingRow(RowId id) {
    onMainThread([&](RunSteps& steps) { steps.ShowCheckingRow(m_run, id); });
}

void CheckingThread::WaitForMainThread() {
    onMainThread([&](RunSteps& steps) { steps.WaitForMainThread(m_run); });
}

void CheckingThread::ShowMultiThreadStatus() {
    onMainThread([&](RunSteps& steps) { m_rowQueue = steps.ShowMultiThreadStatus(m_run); });
}

std::optional<std::string> CheckingThread::ResetRowStatus(RowId id) {
    // Parallel mode: many probes start at once; none waits for the main thread.
    if (m_rowQueue)
        return m_rowQueue->takeRow(id);
    std::optional<std::string> caption;
    onMainThread([&](RunSteps& steps) { caption = steps.ResetRowStatus(m_run, id); });
    return caption;
}

void CheckingThread::ShowParallelChecksLowered(const std::string& note) {
    onMainThread([&](RunSteps& steps) { steps.ShowParallelChecksLowered(m_run, note); });
}

void CheckingThread::ShowRowResult(RowId id, const RowOutcome& outcome, std::string page) {
    if (m_rowQueue) {
        m_rowQueue->putResult(id, outcome, std::move(page));
        return;
    }
    onMainThread([&](RunSteps& steps) { steps.ShowRowResult(m_run, id, outcome, page); });
}

void CheckingThread::RunFinished() {
    onMainThread([&](RunSteps& steps) { steps.RunFinished(m_run); });
}

} // namespace sievegate
