/*
 * Connects the window's thread with the proxy pool file. During a run, recordResult() opens the
 * pool at the first result worth storing and queues results to a recorder; endRecording() finishes
 * that recorder and then has the histories read. Finishing, history reading and loading run as
 * tasks on m_worker, and their outcomes return as queued calls that emit signals on this object's
 * thread. The tasks work on copies of the file name, so m_file, m_recording and m_openFailed are
 * used by the calling thread alone.
 */
#include "gui/pool/poollink.h"

#include <boost/asio/post.hpp>

#include <chrono>
#include <exception>
#include <utility>

#include "engine/pool/poolerror.h"
#include "engine/pool/poolrecorder.h"
#include "engine/pool/poolstore.h"

namespace sievegate {

namespace {

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The pool open for a run: the store and the recorder that writes into it
// from a thread of its own.
struct PoolLink::Recording {
    // Declared before the recorder, which holds a reference to it: members are destroyed in
    // reverse order, so the recorder goes first.
    std::unique_ptr<PoolStore> store;
    std::unique_ptr<PoolRecorder> recorder;
};

PoolLink::PoolLink(QObject* parent) : QObject(parent) {}

PoolLink::~PoolLink() {
    // What is queued is still written, and what the thread posts dies with
    // this object.
    if (m_recording)
        boost::asio::post(m_worker,
                          [recording = std::move(m_recording)] { recording->recorder->finish(); });
    // Tasks capture this, so the destructor has to wait for them before the members go.
    m_worker.join();
}

void PoolLink::setPoolFile(std::string file) {
    // Setting the same name again keeps m_openFailed, so a file that couldn't be opened isn't
    // tried again. A recording already open stays with its own store; a new name counts from the
    // next opening.
    if (file == m_file)
        return;
    m_file = std::move(file);
    m_openFailed = false;
}

// Can be called from another thread: the signal is emitted later, on this object's thread.
void PoolLink::tellFailure(const std::string& message) {
    QMetaObject::invokeMethod(
        this, [this, text = QString::fromUtf8(message)] { emit failed(text); },
        Qt::QueuedConnection);
}

void PoolLink::recordResult(const ProxyEntry& entry, Protocol defaultProtocol, RowStatus status,
                            const std::string& error, const std::optional<ProxyFacts>& facts) {
    if (m_file.empty() || m_openFailed || status == RowStatus::NotChecked)
        return;
    // Settled before the pool is opened, so a run with nothing but Direct rows doesn't open or
    // create a file.
    const Protocol protocol = entry.protocolOr(defaultProtocol);
    if (protocol == Protocol::Direct)
        return;
    if (!m_recording) {
        // Opening reads a few pages of the file (a new pool also writes its
        // layout): quick enough for the window's thread, and the run's results
        // can then be queued at once.
        auto recording = std::make_shared<Recording>();
        try {
            recording->store = std::make_unique<PoolStore>(m_file);
        } catch (const PoolError& e) {
            // Later results of the run return early, so the user gets one message and not one for
            // each row.
            m_openFailed = true;
            emit failed(QString::fromUtf8(e.what()));
            return;
        }
        recording->recorder = std::make_unique<PoolRecorder>(
            *recording->store, PoolSchedule{},
            [this](const std::string& message) { tellFailure(message); });
        // Set once both parts exist; after a failed opening m_recording stays empty.
        m_recording = std::move(recording);
    }
    // An entry without a protocol of its own is stored with the default it was checked with, so
    // the record doesn't depend on a later change of that default. The time is taken now, not when
    // the recorder writes.
    m_recording->recorder->add({entry.protocol() ? entry : ProxyEntry(protocol, entry.address()),
                                status == RowStatus::Success, error, facts, unixNow()});
}

void PoolLink::endRecording(std::vector<RowId> ids, std::vector<ProxyEntry> entries,
                            Protocol defaultProtocol) {
    m_openFailed = false;
    // Leaves m_recording empty, so the next result opens a new recording.
    std::shared_ptr<Recording> recording = std::move(m_recording);
    if (!recording) {
        readHistories(std::move(ids), std::move(entries), defaultProtocol);
        return;
    }
    // Posted ahead of the history reading, and off the calling thread, which doesn't wait for the
    // last writes. Both tasks share the recording, and the last one to let go closes the store.
    boost::asio::post(m_worker, [recording] { recording->recorder->finish(); });
    postHistories(std::move(recording), std::move(ids), std::move(entries), defaultProtocol);
}

void PoolLink::readHistories(std::vector<RowId> ids, std::vector<ProxyEntry> entries,
                             Protocol defaultProtocol) {
    if (m_file.empty() || ids.empty())
        return;
    postHistories(nullptr, std::move(ids), std::move(entries), defaultProtocol);
}

void PoolLink::postHistories(std::shared_ptr<Recording> recording, std::vector<RowId> ids,
                             std::vector<ProxyEntry> entries, Protocol defaultProtocol) {
    // The ids play no part in the reading; they travel along so that the signal can return them
    // with the histories.
    boost::asio::post(m_worker, [this, recording = std::move(recording), file = m_file,
                                 ids = std::move(ids), entries = std::move(entries),
                                 defaultProtocol]() mutable {
        try {
            std::unique_ptr<PoolStore> opened;
            // After a run its own store is used again; otherwise one is opened for this task and
            // closed at its end.
            PoolStore* store = recording ? recording->store.get() : nullptr;
            if (!store) {
                opened = std::make_unique<PoolStore>(file, false);
                store = opened.get();
            }
            auto histories = poolHistoryOf(*store, entries, defaultProtocol);
            QMetaObject::invokeMethod(
                this,
                [this, ids = std::move(ids), histories = std::move(histories)]() mutable {
                    emit historiesRead(ids, histories);
                },
                Qt::QueuedConnection);
        } catch (const PoolError& e) {
            // A pool not made yet has no history to show: no note for that.
            if (recording || e.sqliteCode() != 0)
                tellFailure(e.what());
        }
    });
}

void PoolLink::loadProxies(PoolFilter filter) {
    boost::asio::post(m_worker, [this, file = m_file, filter = std::move(filter)] {
        try {
            PoolStore store(file, false);
            std::vector<ProxyEntry> entries;
            // Taken once, so that all records are measured against the same moment however long
            // the reading takes.
            const std::int64_t now = unixNow();
            store.forEach({}, [&](const ProxyRecord& record) {
                if (filter.matches(record, now))
                    entries.push_back(record.entry);
            });
            QMetaObject::invokeMethod(
                this,
                [this, entries = std::move(entries)]() mutable { emit proxiesLoaded(entries); },
                Qt::QueuedConnection);
        } catch (const std::exception& e) {
            // Unlike the history reading, this reports every failure, since the user asked for the
            // proxies and would otherwise see nothing happen.
            tellFailure(e.what());
        }
    });
}

} // namespace sievegate
