#include "gui/maker/queuedreply.h"

namespace sievegate {

void QueuedReply::post(std::function<void()> call) {
    // Held while the call is queued: close() can't let the context go meanwhile.
    std::lock_guard lock(m_mutex);
    if (m_context != nullptr)
        QMetaObject::invokeMethod(m_context, std::move(call), Qt::QueuedConnection);
}

void QueuedReply::close() {
    std::lock_guard lock(m_mutex);
    m_context = nullptr;
}

} // namespace sievegate
