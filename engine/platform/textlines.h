#pragma once

#include <cstddef>
#include <string_view>

namespace sievegate {

// Calls onLine(std::string_view) for each line of text. CR LF, LF and CR each end
// a line; a last line without an end counts, a line end at the very end adds no
// empty line. The views point into text.
template <class OnLine> void forEachLine(std::string_view text, OnLine&& onLine) {
    const char* p = text.data();
    const char* end = p + text.size();
    const char* lineStart = p;
    while (p < end) {
        char c = *p;
        if (c != '\n' && c != '\r') {
            ++p;
            continue;
        }
        onLine(std::string_view(lineStart, static_cast<std::size_t>(p - lineStart)));
        ++p;
        if (c == '\r' && p < end && *p == '\n')
            ++p;
        lineStart = p;
    }
    if (lineStart < end)
        onLine(std::string_view(lineStart, static_cast<std::size_t>(end - lineStart)));
}

} // namespace sievegate
