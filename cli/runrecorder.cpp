/*
 * Receives the events of a check run and turns them into row results, facts, pool records, page
 * files and counters. One mutex guards the list and the facts, and the counters are atomic, so row
 * events may come from different threads. Pool and page work happens after the lock is released,
 * so that it does not hold up other rows.
 */
#include "cli/runrecorder.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

namespace sievegate::cli {

RunRecorder::RunRecorder(ProxyList& list, std::filesystem::path pagesFolder,
                         std::function<void()> finished)
    : m_list(list), m_pagesFolder(std::move(pagesFolder)), m_whenFinished(std::move(finished)) {}

void RunRecorder::rowStarted(RowId id) {
    std::lock_guard lock(m_mutex);
    // Clears an earlier result, so a row whose check is aborted does not keep showing it. An id
    // the list does not hold is ignored.
    if (const auto position = m_list.positionOf(id))
        m_list.setResult(*position, RowStatus::NotChecked, {});
}

void RunRecorder::note(const std::string& text) {
    std::fprintf(stderr, "sievegate-check: %s\n", text.c_str());
}

void RunRecorder::runFinished() {
    if (m_whenFinished)
        m_whenFinished();
}

void RunRecorder::rowFinished(RowId id, const RowOutcome& outcome, std::string page) {
    std::optional<std::size_t> position;
    std::optional<ProxyEntry> entry;
    {
        std::lock_guard lock(m_mutex);
        position = m_list.positionOf(id);
        if (position) {
            m_list.setResult(*position, outcome.status, outcome.error);
            if (outcome.facts)
                m_facts.insert_or_assign(id, *outcome.facts);
            // Copied under the lock because the pool is served after its release, when the list
            // may be in use by another thread.
            if (m_pool)
                entry = m_list.at(*position).entry;
        }
    }
    if (!position)
        return;
    if (entry) {
        // An entry without a protocol takes the default: with Http it is recorded as a new Http
        // entry for the same address. Direct means no proxy and is left out of the pool.
        const Protocol protocol = entry->protocolOr(m_defaultProtocol);
        if (protocol != Protocol::Direct)
            m_pool->add(
                {entry->protocol() ? std::move(*entry) : ProxyEntry(protocol, entry->address()),
                 outcome.status == RowStatus::Success, outcome.error, outcome.facts,
                 static_cast<std::int64_t>(std::time(nullptr))});
    }
    (outcome.status == RowStatus::Success ? m_success : m_failed).fetch_add(1);
    if (outcome.status == RowStatus::Success && !m_pagesFolder.empty())
        writePage(*position, page);
    // Raised last, after the success or failed counter, so a reader that loads this counter first
    // never sees more finished rows than the other two add up to.
    m_finished.fetch_add(1);
}

// Pages are named after the row's line in the CSV output, so a page can be found
// from its row and the other way round.
void RunRecorder::writePage(std::size_t position, const std::string& page) {
    const auto file = m_pagesFolder / ("row-" + std::to_string(position + 1) + ".html");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    out.close();
    // Tested after close, so a failed open, write or final flush all show here. Only the first
    // failure is printed; later ones are just counted.
    if (!out) {
        if (m_pageWriteErrors.fetch_add(1) == 0)
            std::fprintf(stderr, "sievegate-check: cannot write page \"%s\"\n", file.c_str());
    }
}

} // namespace sievegate::cli
