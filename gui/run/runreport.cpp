#include "gui/run/runreport.h"

#include <QMetaObject>

#include <utility>

namespace sievegate {

RunReport::RunReport(bool keepPages, QObject* receiver, std::function<void()> finished)
    : m_keepPages(keepPages), m_receiver(receiver), m_finished(std::move(finished)) {}

void RunReport::rowStarted(RowId id) {
    std::lock_guard lock(m_mutex);
    if (m_receiver)
        m_batch.events.push_back({id, false, {}, {}});
}

void RunReport::rowFinished(RowId id, const RowOutcome& outcome, std::string page) {
    if (!m_keepPages || outcome.status != RowStatus::Success)
        page = {}; // nobody will show it
    std::lock_guard lock(m_mutex);
    if (m_receiver)
        m_batch.events.push_back({id, true, outcome, std::move(page)});
}

void RunReport::note(const std::string& text) {
    std::lock_guard lock(m_mutex);
    if (m_receiver)
        m_batch.notes.push_back(text);
}

void RunReport::runFinished() {
    // Under the lock: detach() on the main thread waits for it, so a receiver
    // that detaches before it goes is never posted to afterwards.
    std::lock_guard lock(m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, m_finished, Qt::QueuedConnection);
}

RunReport::Batch RunReport::takeBatch() {
    Batch taken;
    std::lock_guard lock(m_mutex);
    std::swap(taken, m_batch);
    return taken;
}

void RunReport::detach() {
    std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
    m_batch = {};
}

} // namespace sievegate
