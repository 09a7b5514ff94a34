/*
 * Expands the pattern in one pass from left to right, so percent signs inside the inserted
 * argument are never read as sequences.
 */
#include "gui/about/captiontext.h"

namespace sievegate {

std::string formatWithText(std::string_view pattern, std::string_view argument) {
    std::string text;
    text.reserve(pattern.size() + argument.size());
    bool argumentUsed = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A "%" at the very end gets '\0' as its neighbour and is copied unchanged.
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && next == '%') {
            text += '%';
            ++i;
        } else if (pattern[i] == '%' && next == 's' && !argumentUsed) {
            text += argument;
            argumentUsed = true;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

} // namespace sievegate
