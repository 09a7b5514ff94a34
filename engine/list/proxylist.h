#pragma once

#include "engine/list/errortexts.h"
#include "engine/list/proxyentry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

enum class RowStatus : std::uint8_t { NotChecked, Success, Failed };

const char* statusText(RowStatus status); // "Not Checked", "Success", "Failed"

// A row's identity: never reused, and increasing in list order, since rows are
// only ever appended at the end and never reordered.
using RowId = std::uint64_t;

struct ProxyRow {
    RowId id = 0;
    // The status and the error go into the entry's tail padding: a row of a
    // list of millions takes 40 bytes, its texts included unless its address
    // is longer than an entry holds in place.
    [[no_unique_address]] ProxyEntry entry;
    RowStatus status = RowStatus::NotChecked;
    // The error text, kept by the list (ProxyList::errorText).
    ErrorTexts::Id error = ErrorTexts::none;
};

// The proxy list: the only store of rows. Not thread-safe; its owner (the main
// thread of a front end) serialises every access.
class ProxyList {
public:
    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const ProxyRow& at(std::size_t position) const { return m_rows.at(position); }
    const std::vector<ProxyRow>& rows() const { return m_rows; }
    // The error text of a row of this list.
    std::string_view errorText(const ProxyRow& row) const { return m_errors.text(row.error); }
    std::string_view errorAt(std::size_t position) const { return errorText(at(position)); }

    // Position of the row with this identity; nullopt once it was deleted.
    std::optional<std::size_t> positionOf(RowId id) const;

    std::vector<RowId> allIds() const;

    // Appends one row: the entry, "Not Checked", no error.
    RowId appendEntry(ProxyEntry entry);
    // Normalises one input line and appends its rows; returns how many.
    std::size_t appendLine(std::string_view line);
    // Appends ready entries as "Not Checked" rows, in one go.
    void appendEntries(std::vector<ProxyEntry>&& entries);
    // Appends "Not Checked" rows made elsewhere (listTextRows), giving them
    // their identities. Into an empty list the rows move whole, so a thread
    // that reads a list can make its rows and leave the list's owner only the
    // numbering.
    void appendRows(std::vector<ProxyRow>&& rows);

    void setEntry(std::size_t position, ProxyEntry entry);
    void setResult(std::size_t position, RowStatus status, std::string_view error);
    // Removes the rows at the given positions (any order, duplicates allowed);
    // the others keep their order.
    void removeRows(std::span<const std::size_t> positions);
    void clear();

private:
    // Moves the rows into storage for capacity rows.
    void growRows(std::size_t capacity);
    // Keeps only the error texts that rows still have.
    void dropUnusedErrorTexts();

    std::vector<ProxyRow> m_rows;
    ErrorTexts m_errors;
    RowId m_nextId = 1;
};

} // namespace sievegate
