#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

// The lines of a reply of the maker's server, split at CR LF, a lone CR and a
// lone LF. A line break at the very end starts no further line; empty text has
// no lines.
std::vector<std::string> replyLines(std::string_view text);

// The value of the one element a reply line is made of: "<" tag ">" value "</"
// tag ">", with the tag written in lower case. Empty text when the line is not
// exactly that element (nothing may stand before or after it, and the line is
// neither trimmed nor lower-cased), or when line or tag is empty.
std::string tagValue(std::string_view line, std::string_view tag);

} // namespace sievegate
