/*
 * Records where each run of appended rows begins and finds a row's source by binary search over
 * those beginnings.
 */
#include "gui/main/rowsources.h"

#include <algorithm>
#include <iterator>

namespace sievegate {

void RowSources::rowsAppended(RowId firstId, const std::string& source) {
    const auto named = std::find(m_names.begin(), m_names.end(), source);
    const auto index = static_cast<std::size_t>(named - m_names.begin());
    if (named == m_names.end())
        m_names.push_back(source);
    // A repeated source just extends its run.
    if (m_starts.empty() || m_starts.back().source != index)
        m_starts.push_back({firstId, index});
}

std::size_t RowSources::sourceOf(RowId id) const {
    // With runs from 1 and 5, identity 4 finds the run from 5 and steps back one.
    const auto after =
        std::upper_bound(m_starts.begin(), m_starts.end(), id,
                         [](RowId row, const Start& start) { return row < start.firstId; });
    return after == m_starts.begin() ? 0 : std::prev(after)->source;
}

void RowSources::clear() {
    m_starts.clear();
    m_names.clear();
}

} // namespace sievegate
