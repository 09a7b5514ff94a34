#pragma once

#include <string>

namespace sievegate {

// Keeps a second checker off a pool: a lock on a file beside it (the pool's
// name with ".lock"), held while a process checks the pool and let go by the
// system when the process ends, however it ends. The file names the process
// that holds it, for the message of the one that waits.
class PoolCheckerLock {
public:
    explicit PoolCheckerLock(const std::string& poolFile);
    ~PoolCheckerLock();
    PoolCheckerLock(const PoolCheckerLock&) = delete;
    PoolCheckerLock& operator=(const PoolCheckerLock&) = delete;

    // Takes the lock if no other process holds it. Throws PoolError when the
    // lock file can't be made.
    bool tryTake();
    // Waits until the lock is free and takes it.
    void take();
    // Who holds the lock, as its file says ("process 1234 on host"); empty
    // when it can't be read.
    std::string holder() const;

private:
    void noteHolder();

    std::string m_file;
    int m_fd = -1;
};

} // namespace sievegate
