#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/list/proxylist.h"

namespace sievegate {

// Where the rows of a list came from (a file's name, an address, "Added"),
// kept as the first row identity of each run of rows from one source: row
// identities grow in list order and are never reused, so a row's source is
// found by its identity alone, whatever was deleted since.
class RowSources {
public:
    // Rows from firstId on, up to the next call, come from source.
    void rowsAppended(RowId firstId, const std::string& source);
    // The index in names() of the source of the row with this identity; 0
    // when no rows were appended.
    std::size_t sourceOf(RowId id) const;
    const std::vector<std::string>& names() const { return m_names; }
    void clear();

private:
    struct Start {
        RowId firstId = 0;
        std::size_t source = 0;
    };
    std::vector<Start> m_starts;
    std::vector<std::string> m_names;
};

} // namespace sievegate
