#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <functional>

namespace sievegate::testsupport {

// Runs the event loop (deferred deletes included) until condition holds or
// timeoutMs have passed; returns whether it holds. Meant for ASSERT_TRUE: the
// QTRY_ macros of QtTest report to QtTest, so under GoogleTest one that timed
// out only returned from the test, which then counted as passed.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

// Lets queued work run and closed windows free themselves (deferred deletes),
// a few rounds, since each round may queue more.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace sievegate::testsupport
