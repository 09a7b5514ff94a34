/*
 * Runs a CheckRun on a thread of its own and carries its calls to the window over to the main
 * thread, one blocking call at a time. The Show, Reset, Wait and RunFinished methods all go
 * through onMainThread, which skips the step when the control is gone or closing and brings a
 * step's exception back to the run. When the thread ends, threadEnded settles what is left on the
 * main thread and has the object deleted.
 */
#include "checking/sievegatethread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>
#include <stdexcept>

#include "checking/runcontrol.h"

namespace {

// Main thread only.
int liveThreadCount = 0;
// Shared by all threads of this class, so the steps of several runs add up until resetStepTimes.
TSievegateThread::StepTimes steps;

void recordStep(std::chrono::nanoseconds took) {
    ++steps.count;
    steps.total += took;
    if (took > steps.longest)
        steps.longest = took;
}

} // namespace

TSievegateThread::TSievegateThread(RunControl& control) : m_control(&control) {
    ++liveThreadCount;
    // The thread object lives on the main thread, so threadEnded runs there.
    connect(this, &QThread::finished, this, &TSievegateThread::threadEnded);
}

TSievegateThread::~TSievegateThread() {
    --liveThreadCount;
}

int TSievegateThread::liveThreads() {
    return liveThreadCount;
}

TSievegateThread::StepTimes TSievegateThread::stepTimes() {
    return steps;
}

void TSievegateThread::resetStepTimes() {
    steps = {};
}

void TSievegateThread::run() {
    Execute();
}

// No exception may leave run(), as that would end the whole program, so the failure is kept as
// text in m_failure.
void TSievegateThread::Execute() {
    try {
        sievegate::CheckRun checkRun(DomainNumbers, *this);
        checkRun.CheckProxies();
    } catch (const std::exception& error) {
        m_failure = error.what();
    } catch (...) {
        m_failure = "The check ended by an unknown failure.";
    }
}

// deleteLater comes last and only marks the object, so OnTerminate still gets a living thread. The
// object must therefore have been made with new.
void TSievegateThread::threadEnded() {
    // The run's own RunFinished did not come: its window still counts it.
    if (!runFinishedDone && m_control && !m_control->closing())
        m_control->runAbandoned(*this);
    if (OnTerminate)
        OnTerminate(this);
    deleteLater();
}

// Must not be called on the main thread, which would then wait for itself. Because the caller
// blocks until the call has run, step and the locals can be captured by reference.
template <class Step> void TSievegateThread::onMainThread(Step&& step) {
    std::exception_ptr failure;
    auto call = [&] {
        // On the main thread. The control goes with its window; from then on
        // (and once the program is quitting) steps do nothing.
        if (!m_control || m_control->closing())
            return;
        // The clock starts on the main thread, so the wait in its event queue isn't counted. A
        // step that throws is counted, a skipped one isn't.
        const auto started = std::chrono::steady_clock::now();
        try {
            step(*m_control);
        } catch (...) {
            // Not into the event loop: the failure belongs to the run.
            failure = std::current_exception();
        }
        recordStep(std::chrono::steady_clock::now() - started);
    };
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !QMetaObject::invokeMethod(application, call, Qt::BlockingQueuedConnection))
        throw std::runtime_error("The main thread can't be reached.");
    if (failure)
        std::rethrow_exception(failure);
}

void TSievegateThread::ShowCheckingRow(sievegate::RowId id) {
    onMainThread([&](RunControl& control) { control.ShowCheckingRow(id); });
}

void TSievegateThread::WaitForMainThread() {
    onMainThread([&](RunControl& control) { control.WaitForMainThread(*this); });
}

void TSievegateThread::ShowMultiThreadStatus() {
    onMainThread([&](RunControl& control) { control.ShowMultiThreadStatus(*this); });
}

// The caption also stays empty when the step was skipped.
std::optional<std::string> TSievegateThread::ResetRowStatus(sievegate::RowId id) {
    std::optional<std::string> caption;
    onMainThread([&](RunControl& control) { caption = control.ResetRowStatus(*this, id); });
    return caption;
}

void TSievegateThread::ShowRowResult(sievegate::RowId id, const sievegate::RowOutcome& outcome,
                                     const std::string& sonuc) {
    onMainThread([&](RunControl& control) { control.ShowRowResult(*this, id, outcome, sonuc); });
}

void TSievegateThread::RunFinished() {
    onMainThread([&](RunControl& control) { control.RunFinished(*this); });
}
