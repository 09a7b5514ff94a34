#pragma once

#include <QObject>

#include <functional>
#include <mutex>

namespace sievegate {

// The way back from a request on another thread to the object that started it:
// the request's one result arrives as a queued call on that object's thread.
// The object closes the way when it goes, and a result that comes later is
// dropped, so the request never touches an object that is gone and nobody has
// to wait for the request. Shared (std::shared_ptr) by the object and the
// request.
class QueuedReply {
public:
    explicit QueuedReply(QObject* context) : m_context(context) {}

    // Any thread: queues call on the context's thread, unless closed. The call
    // runs only while the context lives.
    void post(std::function<void()> call);
    // The context's thread, before the context goes.
    void close();

private:
    std::mutex m_mutex;
    QObject* m_context;
};

} // namespace sievegate
