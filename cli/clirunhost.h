#pragma once

#include "engine/run/checkrun.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <mutex>

namespace sievegate::cli {

// Runs the steps of a check run for the command line: the row list is guarded by
// a mutex in place of a main thread, and finished rows are counted for the
// progress line.
class CliRunHost : public CheckRunHost {
public:
    // pagesFolder empty: pages are not written.
    CliRunHost(ProxyList& list, std::filesystem::path pagesFolder);

    void ShowCheckingRow(RowId id) override;
    void WaitForMainThread() override;
    void ShowMultiThreadStatus() override;
    std::optional<std::string> ResetRowStatus(RowId id) override;
    void ShowParallelChecksLowered(const std::string& note) override;
    void ShowRowResult(RowId id, const RowOutcome& outcome, std::string page) override;
    void RunFinished() override;

    std::size_t finishedRows() const { return m_finished.load(); }
    std::size_t successRows() const { return m_success.load(); }
    std::size_t failedRows() const { return m_failed.load(); }
    std::size_t pageWriteErrors() const { return m_pageWriteErrors.load(); }

private:
    void writePage(std::size_t position, const std::string& page);

    ProxyList& m_list;
    std::filesystem::path m_pagesFolder;
    std::mutex m_mutex;
    std::atomic<std::size_t> m_finished{0};
    std::atomic<std::size_t> m_success{0};
    std::atomic<std::size_t> m_failed{0};
    std::atomic<std::size_t> m_pageWriteErrors{0};
};

} // namespace sievegate::cli
