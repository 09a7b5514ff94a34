#include "cli/clirunhost.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace sievegate::cli {

CliRunHost::CliRunHost(ProxyList& list, std::filesystem::path pagesFolder)
    : m_list(list), m_pagesFolder(std::move(pagesFolder)) {}

// The command line shows no status text: the progress line counts rows instead.
void CliRunHost::ShowCheckingRow(RowId) {}
void CliRunHost::WaitForMainThread() {}
void CliRunHost::ShowMultiThreadStatus() {}
void CliRunHost::RunFinished() {}

std::optional<std::string> CliRunHost::ResetRowStatus(RowId id) {
    std::lock_guard lock(m_mutex);
    const auto position = m_list.positionOf(id);
    if (!position)
        return std::nullopt;
    m_list.setResult(*position, RowStatus::NotChecked, {});
    return m_list.at(*position).caption;
}

void CliRunHost::ShowParallelChecksLowered(const std::string& note) {
    std::fprintf(stderr, "sievegate-check: %s\n", note.c_str());
}

void CliRunHost::ShowRowResult(RowId id, const RowOutcome& outcome, std::string page) {
    std::optional<std::size_t> position;
    {
        std::lock_guard lock(m_mutex);
        position = m_list.positionOf(id);
        if (position)
            m_list.setResult(*position, outcome.status, outcome.error);
    }
    if (!position)
        return;
    (outcome.status == RowStatus::Success ? m_success : m_failed).fetch_add(1);
    if (outcome.status == RowStatus::Success && !m_pagesFolder.empty())
        writePage(*position, page);
    m_finished.fetch_add(1);
}

// Pages are named after the row's line in the CSV output, so a page can be found
// from its row and the other way round.
void CliRunHost::writePage(std::size_t position, const std::string& page) {
    const auto file = m_pagesFolder / ("row-" + std::to_string(position + 1) + ".html");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    out.close();
    if (!out) {
        if (m_pageWriteErrors.fetch_add(1) == 0)
            std::fprintf(stderr, "sievegate-check: cannot write page \"%s\"\n", file.c_str());
    }
}

} // namespace sievegate::cli
