#pragma once

#include <string>
#include <string_view>

namespace sievegate {

// A translated pattern with one text argument: the first "%s" becomes argument
// and "%%" becomes "%". A pattern without "%s" gives its own text; further
// "%s" and other "%" sequences stay as they are, so that a translation with a
// mistake in its pattern still shows.
//   formatWithText("About %s", "Sievegate") -> "About Sievegate"
std::string formatWithText(std::string_view pattern, std::string_view argument);

} // namespace sievegate
