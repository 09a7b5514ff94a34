/*
 * Tells the owner when one file has been changed, using inotify on the folder that holds it. After
 * start(), watch() reads events for as long as the descriptor works and pushes a timer ahead at
 * each event about the file. settle() waits until that timer runs out undisturbed and then makes
 * the callback. m_settling links the two coroutines, so that at most one settle() waits at a time.
 */
#include "gateway/listwatch.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>

namespace sievegate::gateway {

namespace {

namespace net = boost::asio;
using boost::system::error_code;

// Counted from the last matching event: events at 0, 150 and 300 ms lead to one callback at about
// 500 ms.
constexpr std::chrono::milliseconds settleTime{200};

// Returns a descriptor that the caller must own and close; it is non-blocking for the asynchronous
// reads.
int inotifyFor(const std::string& folder) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "inotify");
    if (inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot watch " + folder);
    }
    return fd;
}

// "lists/a.txt" gives "lists", "/a.txt" gives "/", and a bare "a.txt" gives the current folder.
std::string folderOf(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

// Whether any of the inotify events in data is about the file called name.
bool namesFile(const char* data, std::size_t size, const std::string& name) {
    bool found = false;
    // Events are packed one after another with names of varying length, so each step advances by
    // the header plus event.len.
    for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
        inotify_event event;
        std::memcpy(&event, data + at, sizeof event);
        const std::size_t nameAt = at + sizeof(inotify_event);
        // The name is padded with NUL bytes that len includes, hence strnlen. Events without a
        // name are passed over.
        if (event.len > 0 && nameAt + event.len <= size &&
            name == std::string_view(data + nameAt, strnlen(data + nameAt, event.len)))
            found = true;
        at = nameAt + event.len;
    }
    return found;
}

} // namespace

// Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text becomes the name.
ListWatch::ListWatch(net::io_context& context, const std::string& fileName,
                     std::function<void()> changed)
    : m_events(context, inotifyFor(folderOf(fileName))), m_pause(context),
      m_name(fileName.substr(fileName.rfind('/') + 1)), m_changed(std::move(changed)) {}

ListWatch::~ListWatch() = default;

void ListWatch::start() {
    net::co_spawn(m_events.get_executor(), watch(), net::detached);
}

net::awaitable<void> ListWatch::watch() {
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
        error_code ec;
        const std::size_t got = co_await m_events.async_read_some(
            net::buffer(buffer), net::redirect_error(net::use_awaitable, ec));
        // A failed read ends the watching for good; there is no retry.
        if (ec)
            co_return;
        // A write often comes in several pieces: the list is read once they pause.
        if (namesFile(buffer.data(), got, m_name)) {
            // Setting a new expiry cancels a wait in progress, which sends settle() round its loop
            // again.
            m_pause.expires_after(settleTime);
            if (!m_settling) {
                m_settling = true;
                net::co_spawn(m_events.get_executor(), settle(), net::detached);
            }
        }
    }
}

net::awaitable<void> ListWatch::settle() {
    for (;;) {
        error_code ec;
        co_await m_pause.async_wait(net::redirect_error(net::use_awaitable, ec));
        if (!ec)
            break;
        if (!m_events.is_open())
            co_return;
        // Cancelled by a new expiry: wait for the new one.
    }
    // Cleared before the callback, so that a later event can start a new settle() whatever the
    // callback does.
    m_settling = false;
    m_changed();
}

} // namespace sievegate::gateway
