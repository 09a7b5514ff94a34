#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <string>

namespace sievegate::gateway {

// Calls changed() on the io_context's thread after the file was written or
// replaced (inotify on its folder, so that an editor's or a checker's rename
// over it counts too), once the writes have paused for a moment.
class ListWatch {
public:
    // Throws std::system_error when inotify can't watch the folder.
    ListWatch(boost::asio::io_context& context, const std::string& fileName,
              std::function<void()> changed);
    ~ListWatch();
    ListWatch(const ListWatch&) = delete;
    ListWatch& operator=(const ListWatch&) = delete;

    void start();

private:
    boost::asio::awaitable<void> watch();
    boost::asio::awaitable<void> settle();

    boost::asio::posix::stream_descriptor m_events;
    boost::asio::steady_timer m_pause;
    std::string m_name; // the file's name within its folder
    std::function<void()> m_changed;
    bool m_settling = false;
};

} // namespace sievegate::gateway
