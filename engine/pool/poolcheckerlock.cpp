/*
 * Guards a pool with flock on a file beside it, which the constructor opens and the destructor
 * closes. Both ways of taking the lock end in noteHolder, whose text holder() reads back without
 * needing the lock. The file stays after a release: removing it would let a newcomer lock a new
 * file while a waiter gets the old one.
 */
#include "engine/pool/poolcheckerlock.h"

#include "engine/pool/poolerror.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace sievegate {

PoolCheckerLock::PoolCheckerLock(const std::string& poolFile) : m_file(poolFile + ".lock") {
    // Close-on-exec keeps a started program from inheriting the descriptor and, with it, the lock.
    m_fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw PoolError("Cannot open the pool's lock \"" + m_file + "\": " + std::strerror(errno));
}

PoolCheckerLock::~PoolCheckerLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PoolCheckerLock::tryTake() {
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return false;
        throw PoolError("Cannot lock \"" + m_file + "\": " + std::strerror(errno));
    }
    noteHolder();
    return true;
}

void PoolCheckerLock::take() {
    int result = 0;
    // A signal may interrupt the wait, which then simply begins again.
    while ((result = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0)
        throw PoolError("Cannot lock \"" + m_file + "\": " + std::strerror(errno));
    noteHolder();
}

void PoolCheckerLock::noteHolder() {
    // The last byte stays zero, so a cut host name still ends.
    std::array<char, 256> host{};
    ::gethostname(host.data(), host.size() - 1);
    const std::string text =
        "process " + std::to_string(::getpid()) + " on " + std::string(host.data()) + "\n";
    // Only a note for the message of another checker: a failure to write it
    // changes nothing about the lock.
    if (::ftruncate(m_fd, 0) == 0)
        (void)!::pwrite(m_fd, text.data(), text.size(), 0);
}

std::string PoolCheckerLock::holder() const {
    std::array<char, 256> text{};
    const ssize_t length = ::pread(m_fd, text.data(), text.size() - 1, 0);
    if (length <= 0)
        return {};
    std::string holder(text.data(), static_cast<std::size_t>(length));
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0'))
        holder.pop_back();
    return holder;
}

} // namespace sievegate
