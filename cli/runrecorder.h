#pragma once

#include "engine/facts/proxyfacts.h"
#include "engine/list/proxylist.h"
#include "engine/pool/poolrecorder.h"
#include "engine/run/runevents.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace sievegate::cli {

using RowFacts = std::unordered_map<RowId, ProxyFacts>;

// Records a run's events for the command line: each result goes into the row
// list, guarded by a mutex in place of a main thread; finished rows are counted
// for the progress line; the pages of "Success" rows are written out when asked.
class RunRecorder : public RunEvents {
public:
    // pagesFolder empty: pages are not written. finished: called once, from the
    // run's thread, when the run is over.
    RunRecorder(ProxyList& list, std::filesystem::path pagesFolder, std::function<void()> finished);

    void rowStarted(RowId id) override;
    void rowFinished(RowId id, const RowOutcome& outcome, std::string page) override;
    void note(const std::string& text) override;
    void runFinished() override;

    // Every outcome from now on is also recorded into the pool; an entry that
    // names no protocol is recorded with defaultProtocol, and not at all when
    // that is no proxy's.
    void recordInto(PoolRecorder* pool, Protocol defaultProtocol) {
        m_pool = pool;
        m_defaultProtocol = defaultProtocol;
    }

    std::size_t finishedRows() const { return m_finished.load(); }
    std::size_t successRows() const { return m_success.load(); }
    std::size_t failedRows() const { return m_failed.load(); }
    // The facts of the working rows, by row; after the run.
    RowFacts takeFacts() { return std::move(m_facts); }

private:
    void writePage(std::size_t position, const std::string& page);

    ProxyList& m_list;
    std::filesystem::path m_pagesFolder;
    std::function<void()> m_whenFinished;
    std::mutex m_mutex;
    // Only working rows have facts: most rows of a list are dead, so the facts
    // stay beside the rows instead of in each one.
    RowFacts m_facts;
    std::atomic<std::size_t> m_finished{0};
    std::atomic<std::size_t> m_success{0};
    std::atomic<std::size_t> m_failed{0};
    std::atomic<std::size_t> m_pageWriteErrors{0};
    PoolRecorder* m_pool = nullptr;
    Protocol m_defaultProtocol = Protocol::Http;
};

} // namespace sievegate::cli
