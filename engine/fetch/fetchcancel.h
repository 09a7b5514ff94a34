#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace sievegate {

// The way to end a fetch from another thread. Shared (std::shared_ptr) by whoever
// may cancel and the fetch. cancel() marks the fetch cancelled and, while the
// fetch has a connection open, has the connection closed on the fetch's own
// thread, so that the wait under way ends at once.
class FetchCancel : public std::enable_shared_from_this<FetchCancel> {
public:
    // Any thread, any number of times.
    void cancel();
    bool cancelled() const;

    // The fetch's side: while a hook lives, cancel() runs abort on executor (the
    // fetch's). The hook is made and destroyed on that executor's thread, which
    // is also where abort runs, so abort never meets what it closes half gone.
    class Hook {
    public:
        Hook(const std::shared_ptr<FetchCancel>& cancel, boost::asio::any_io_executor executor,
             std::function<void()> abort);
        Hook(const Hook&) = delete;
        Hook& operator=(const Hook&) = delete;
        ~Hook();

    private:
        std::shared_ptr<FetchCancel> m_cancel;
    };

private:
    void postAbort();
    void abortHere();

    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::optional<boost::asio::any_io_executor> m_executor;
    std::function<void()> m_abort;
};

} // namespace sievegate
