#pragma once

#include "engine/list/proxylist.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sievegate {

// The positions, in increasing order, of the rows that name the same proxy as
// a row before them: the same protocol, host (without regard to ASCII case),
// port (without regard to leading zeros), user name and password. An entry
// that names no protocol is the same only as another that names none.
std::vector<std::size_t> duplicateRowPositions(const ProxyList& list);

// The proxy an entry names as one text, equal for two entries exactly when the
// rule above makes them the same proxy.
std::string proxyIdentity(const ProxyEntry& entry);

} // namespace sievegate
