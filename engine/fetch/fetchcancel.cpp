#include "engine/fetch/fetchcancel.h"

#include <boost/asio/post.hpp>

namespace sievegate {

void FetchCancel::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    postAbort();
}

bool FetchCancel::cancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void FetchCancel::postAbort() {
    // The executor is set only while a hook lives, and the fetch's io_context
    // outlives its hooks: the post always reaches a live io_context.
    if (m_executor)
        boost::asio::post(*m_executor, [self = shared_from_this()] { self->abortHere(); });
}

void FetchCancel::abortHere() {
    std::function<void()> abort;
    {
        std::lock_guard lock(m_mutex);
        abort = m_abort;
    }
    // Empty when the hook went before this ran: its connection is gone.
    if (abort)
        abort();
}

FetchCancel::Hook::Hook(const std::shared_ptr<FetchCancel>& cancel,
                        boost::asio::any_io_executor executor, std::function<void()> abort)
    : m_cancel(cancel) {
    if (!m_cancel)
        return;
    std::lock_guard lock(m_cancel->m_mutex);
    m_cancel->m_executor = std::move(executor);
    m_cancel->m_abort = std::move(abort);
    if (m_cancel->m_cancelled)
        m_cancel->postAbort();
}

FetchCancel::Hook::~Hook() {
    if (!m_cancel)
        return;
    std::lock_guard lock(m_cancel->m_mutex);
    m_cancel->m_executor.reset();
    m_cancel->m_abort = nullptr;
}

} // namespace sievegate
