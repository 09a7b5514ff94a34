#pragma once

#include <string>
#include <string_view>

namespace sievegate {

// Decodes a response body to UTF-8 text with the character set the response
// declares: the "charset" parameter of contentType (the Content-Type header's
// value, possibly empty), or for an HTML body a charset declared in the document's
// meta elements. With none, or a name that is not recognised, each byte becomes
// the character with the same code (Latin-1).
std::string DecodePage(std::string_view body, std::string_view contentType);

} // namespace sievegate
