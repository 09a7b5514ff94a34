#pragma once

#include <string>
#include <string_view>

namespace sievegate {

class ProbeMemory;

// Decodes a response body to UTF-8 text with the character set the response
// declares: the "charset" parameter of contentType (the Content-Type header's
// value, possibly empty), or for an HTML body a charset declared in the document's
// meta elements. With none, or a name that is not recognised, each byte becomes
// the character with the same code (Latin-1).
//
// The decoded text's room is counted in memory: a body that needs no change
// (valid UTF-8 where UTF-8 is declared, ASCII where nothing is) becomes the page
// without a copy; otherwise the text is made at its final size. False, with page
// untouched, when memory refuses that room.
bool decodePage(std::string& body, std::string_view contentType, ProbeMemory& memory,
                std::string& page);

} // namespace sievegate
