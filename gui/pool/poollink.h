#pragma once

#include <QObject>
#include <QString>

#include <boost/asio/thread_pool.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/facts/proxyfacts.h"
#include "engine/list/protocol.h"
#include "engine/list/proxylist.h"
#include "engine/pool/poolfilter.h"
#include "engine/pool/poolhistory.h"

namespace sievegate {

class PoolRecorder;
class PoolStore;

// The window's pool: records the runs' results into the pool file the
// settings name, reads back what the pool knows of the list's proxies, and
// loads proxies from it. Every use of the file but the recorder's queue runs on
// a thread of this object's own, so a big pool never holds up the window; the
// answers come back as signals on the main thread. A pool that can't be opened
// or written is told through failed, and nothing else stops. Lives on the main
// thread; every method is called there.
class PoolLink : public QObject {
    Q_OBJECT
public:
    explicit PoolLink(QObject* parent = nullptr);
    ~PoolLink() override;

    // The pool file; empty: none (the settings' "Pool database:"). A run
    // being recorded goes on into the file it began with.
    void setPoolFile(std::string file);
    const std::string& poolFile() const { return m_file; }

    // One result of a run under way. The first opens the pool for recording.
    void recordResult(const ProxyEntry& entry, Protocol defaultProtocol, RowStatus status,
                      const std::string& error, const std::optional<ProxyFacts>& facts);
    // The runs are over: what was recorded is written out; then, as after
    // readHistories, historiesRead brings the pool's history of these rows.
    void endRecording(std::vector<RowId> ids, std::vector<ProxyEntry> entries,
                      Protocol defaultProtocol);
    // Reads the pool's history of these rows (historiesRead).
    void readHistories(std::vector<RowId> ids, std::vector<ProxyEntry> entries,
                       Protocol defaultProtocol);
    // Reads the pool's proxies that pass the filter (proxiesLoaded).
    void loadProxies(PoolFilter filter);

signals:
    void failed(const QString& message);
    void historiesRead(std::vector<sievegate::RowId>& ids,
                       std::vector<std::optional<sievegate::PoolRowHistory>>& histories);
    void proxiesLoaded(std::vector<sievegate::ProxyEntry>& entries);

private:
    struct Recording;

    void postHistories(std::shared_ptr<Recording> recording, std::vector<RowId> ids,
                       std::vector<ProxyEntry> entries, Protocol defaultProtocol);
    void tellFailure(const std::string& message);

    std::string m_file;
    std::shared_ptr<Recording> m_recording;
    // After one failure to open the pool, a run's other results don't try again.
    bool m_openFailed = false;
    boost::asio::thread_pool m_worker{1};
};

} // namespace sievegate
