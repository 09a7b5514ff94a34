/*
 * Splits a server reply into lines and takes the value out of a line that is one whole element.
 * The update check passes the first two lines from replyLines to tagValue, for the version and the
 * download address.
 */
#include "engine/maker/tagvalue.h"

#include <algorithm>
#include <cctype>

namespace sievegate {

std::vector<std::string> replyLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // CR LF is one break; two line feeds in a row give an empty line between them.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

std::string tagValue(std::string_view line, std::string_view tag) {
    if (line.empty() || tag.empty())
        return {};
    std::string name(tag);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string opening = "<" + name + ">";
    const std::string closing = "</" + name + ">";
    // The length test keeps the two marks from sharing characters.
    if (line.size() < opening.size() + closing.size() || !line.starts_with(opening) ||
        !line.ends_with(closing))
        return {};
    // For "<version>1.3</version>", 22 - 9 - 10 leaves the 3 characters of "1.3".
    return std::string(line.substr(opening.size(), line.size() - opening.size() - closing.size()));
}

} // namespace sievegate
