#pragma once

#include "engine/pool/poolschedule.h"
#include "engine/pool/proxyrecord.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sievegate {

class PoolStore;

// Records a run's outcomes into a pool as they come, on a thread of its own:
// the run's threads only queue each outcome, and the writer commits them in
// batches (one transaction each, at most a fraction of a second apart), so a
// pool that is slow to write never slows the probes. The first failure to
// write ends the recording: it is reported once through failed, and later
// outcomes are dropped; the pool keeps every batch committed before it.
class PoolRecorder {
public:
    PoolRecorder(PoolStore& store, PoolSchedule schedule,
                 std::function<void(const std::string& error)> failed = {});
    // Writes what is queued, then ends the writer.
    ~PoolRecorder();
    PoolRecorder(const PoolRecorder&) = delete;
    PoolRecorder& operator=(const PoolRecorder&) = delete;

    // From any thread.
    void add(PoolOutcome outcome);
    // Writes everything queued so far and ends the writer; returns the error
    // that ended the recording, if one did. Later outcomes are dropped.
    std::optional<std::string> finish();

    std::int64_t recorded() const;
    std::int64_t dropped() const;

private:
    void write();

    PoolStore& m_store;
    PoolSchedule m_schedule;
    std::function<void(const std::string&)> m_failed;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<PoolOutcome> m_queue;
    bool m_finishing = false;
    std::optional<std::string> m_error;
    std::int64_t m_recorded = 0;
    std::int64_t m_dropped = 0;
    std::thread m_writer;
};

} // namespace sievegate
