/*
 * Moves outcomes from many threads into the pool through a queue that one writer thread empties.
 * The mutex guards the queue, the flags and the counts, but is let go during the database write,
 * so add() never waits for the disk. finish() or the destructor must run before the store goes
 * away.
 */
#include "engine/pool/poolrecorder.h"

#include "engine/pool/poolerror.h"
#include "engine/pool/poolstore.h"

#include <chrono>

namespace sievegate {

namespace {

// A batch is written once it holds this many outcomes or has waited this long:
// large enough that a transaction's fixed cost is spread thin at ten thousand
// results a second, small enough that a killed run loses little.
constexpr std::size_t batchSize = 4096;
constexpr auto batchWait = std::chrono::milliseconds(250);

} // namespace

// The thread is the last member, so the mutex and queue it uses exist before it starts.
PoolRecorder::PoolRecorder(PoolStore& store, PoolSchedule schedule,
                           std::function<void(const std::string&)> failed)
    : m_store(store), m_schedule(schedule), m_failed(std::move(failed)),
      m_writer([this] { write(); }) {}

PoolRecorder::~PoolRecorder() {
    finish();
}

void PoolRecorder::add(PoolOutcome outcome) {
    std::lock_guard lock(m_mutex);
    if (m_finishing || m_error)
        return;
    m_queue.push_back(std::move(outcome));
    if (m_queue.size() >= batchSize)
        m_wake.notify_one();
}

std::optional<std::string> PoolRecorder::finish() {
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    // The join comes after the lock is released, since the writer needs it to end. A second call
    // finds nothing to join and returns the same result.
    m_wake.notify_one();
    if (m_writer.joinable())
        m_writer.join();
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::int64_t PoolRecorder::recorded() const {
    std::lock_guard lock(m_mutex);
    return m_recorded;
}

// Counts proxies the schedule removed, not outcomes refused by add().
std::int64_t PoolRecorder::dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

void PoolRecorder::write() {
    std::vector<PoolOutcome> batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait_for(lock, batchWait,
                        [this] { return m_finishing || m_queue.size() >= batchSize; });
        // Read before the swap: if finishing begins during the write, another round takes what was
        // queued meanwhile.
        const bool last = m_finishing;
        batch.swap(m_queue);
        lock.unlock();
        std::optional<std::string> error;
        PoolStore::RecordCounts counts;
        try {
            counts = m_store.record(batch, m_schedule);
        } catch (const PoolError& e) {
            error = e.what();
        }
        batch.clear();
        lock.lock();
        m_recorded += counts.recorded;
        m_dropped += counts.dropped;
        if (error) {
            m_error = error;
            m_queue.clear();
            lock.unlock();
            // Called without the lock, so it may ask for the counts, but not call finish(), which
            // would join its own thread.
            if (m_failed)
                m_failed(*error);
            return;
        }
        if (last && m_queue.empty())
            return;
    }
}

} // namespace sievegate
