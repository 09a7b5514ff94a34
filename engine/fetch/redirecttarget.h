#pragma once

#include <string>
#include <string_view>

namespace sievegate {

struct ProbeUrl;

// The address a redirect's Location leads to from base (RFC 3986, 5.2): an
// address with a scheme as it stands, "//host/..." with base's scheme, a path
// from base's scheme and authority, a query on base's path, and a relative path
// against base's path up to its last "/", "." and ".." segments taken out. An
// empty Location, or a fragment alone, leads back to base.
std::string redirectTarget(const ProbeUrl& base, std::string_view location);

} // namespace sievegate
