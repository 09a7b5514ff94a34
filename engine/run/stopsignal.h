#pragma once

#include <atomic>

namespace sievegate {

// The stop request that the runs of one front end share: "STOP" sets it, every
// run that starts clears it, and each run reads it before it starts a row, so a
// stop lets the probes under way finish and starts no new one. Thread-safe and
// lock-free, so that a signal handler may set it too.
class StopSignal {
public:
    void request() { m_requested.store(true); }
    void clear() { m_requested.store(false); }
    bool requested() const { return m_requested.load(); }

private:
    std::atomic<bool> m_requested{false};
};

} // namespace sievegate
