#include "engine/list/proxylist.h"

#include "engine/platform/hugepages.h"

#include <algorithm>
#include <iterator>

namespace sievegate {

const char* statusText(RowStatus status) {
    switch (status) {
    case RowStatus::Success:
        return "Success";
    case RowStatus::Failed:
        return "Failed";
    case RowStatus::NotChecked:
        break;
    }
    return "Not Checked";
}

std::optional<std::size_t> ProxyList::positionOf(RowId id) const {
    // Identities grow in list order, so the rows are sorted by them.
    auto found =
        std::lower_bound(m_rows.begin(), m_rows.end(), id,
                         [](const ProxyRow& row, RowId wanted) { return row.id < wanted; });
    if (found == m_rows.end() || found->id != id)
        return std::nullopt;
    return static_cast<std::size_t>(found - m_rows.begin());
}

std::vector<RowId> ProxyList::allIds() const {
    std::vector<RowId> ids;
    ids.reserve(m_rows.size());
    for (const ProxyRow& row : m_rows)
        ids.push_back(row.id);
    return ids;
}

RowId ProxyList::appendEntry(ProxyEntry entry) {
    RowId id = m_nextId++;
    m_rows.push_back(ProxyRow{id, std::move(entry), RowStatus::NotChecked, {}});
    return id;
}

std::size_t ProxyList::appendLine(std::string_view line) {
    std::vector<ProxyEntry> entries;
    normaliseProxyLine(line, entries);
    for (ProxyEntry& entry : entries)
        appendEntry(std::move(entry));
    return entries.size();
}

void ProxyList::appendEntries(std::vector<ProxyEntry>&& entries) {
    const std::size_t needed = m_rows.size() + entries.size();
    if (needed > m_rows.capacity()) {
        // The first batch into an empty list is reserved exactly: one load of
        // millions of rows must not carry a capacity it will never use. Batches
        // after it grow the list by half at least, so a run of loads moves the
        // rows a few times rather than once per load.
        const std::size_t capacity = m_rows.capacity();
        growRows(m_rows.empty() ? needed : std::max(needed, capacity + capacity / 2));
    }
    for (ProxyEntry& entry : entries)
        m_rows.push_back(ProxyRow{m_nextId++, std::move(entry), RowStatus::NotChecked, {}});
    entries.clear();
}

void ProxyList::appendRows(std::vector<ProxyRow>&& rows) {
    if (m_rows.empty()) {
        m_rows = std::move(rows);
        for (ProxyRow& row : m_rows) {
            row.id = m_nextId++;
            row.error = ErrorTexts::none; // made without a list: no text of this one
        }
        return;
    }
    if (const std::size_t needed = m_rows.size() + rows.size(); needed > m_rows.capacity())
        growRows(std::max(needed, m_rows.capacity() + m_rows.capacity() / 2));
    for (ProxyRow& row : rows) {
        row.id = m_nextId++;
        row.error = ErrorTexts::none;
        m_rows.push_back(std::move(row));
    }
    rows.clear();
}

void ProxyList::growRows(std::size_t capacity) {
    // The new storage is advised before a row is written to it: most of the
    // cost of moving millions of rows is the first touch of each page, and a
    // huge page takes one fault where small pages take 512.
    std::vector<ProxyRow> grown;
    grown.reserve(capacity);
    adviseHugePages(grown.data(), grown.capacity() * sizeof(ProxyRow));
    std::move(m_rows.begin(), m_rows.end(), std::back_inserter(grown));
    m_rows = std::move(grown);
}

void ProxyList::setEntry(std::size_t position, ProxyEntry entry) {
    m_rows.at(position).entry = std::move(entry);
}

void ProxyList::setResult(std::size_t position, RowStatus status, std::string_view error) {
    ProxyRow& row = m_rows.at(position);
    row.status = status;
    row.error = m_errors.idOf(error);
    // Texts of rows deleted or checked again stay until they outnumber the
    // rows; then one pass keeps those still in use. A list whose errors are
    // all different (peer texts) so never holds more than twice its rows.
    if (m_errors.size() > std::max<std::size_t>(4096, 2 * m_rows.size()))
        dropUnusedErrorTexts();
}

void ProxyList::dropUnusedErrorTexts() {
    ErrorTexts kept;
    for (ProxyRow& row : m_rows)
        row.error = kept.idOf(m_errors.text(row.error));
    m_errors = std::move(kept);
}

void ProxyList::removeRows(std::span<const std::size_t> positions) {
    std::vector<std::size_t> doomed(positions.begin(), positions.end());
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    while (!doomed.empty() && doomed.back() >= m_rows.size())
        doomed.pop_back();
    if (doomed.empty())
        return;

    // One pass: every kept row moves down over the removed ones before it.
    std::size_t write = doomed.front();
    auto next = doomed.begin();
    for (std::size_t read = doomed.front(); read < m_rows.size(); ++read) {
        if (next != doomed.end() && *next == read) {
            ++next;
            continue;
        }
        m_rows[write++] = std::move(m_rows[read]);
    }
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(write), m_rows.end());
}

void ProxyList::clear() {
    // Gives the memory back too: a cleared list of millions of rows holds nothing.
    std::vector<ProxyRow>().swap(m_rows);
    m_errors.clear();
}

} // namespace sievegate
