#pragma once

#include <string>

namespace sievegate {

// The machine's identifier as the maker's server sees it: /etc/machine-id (or
// /var/lib/dbus/machine-id) never leaves the machine as it is. It is hashed with
// HMAC-SHA256 under a key of this program's own, so that the value can't be tied
// to the same machine's identifier in other programs, and written as a GUID text
// ("1b4e28ba-2fa1-4d2b-883f-0016d3cca427"). Empty when neither file exists or
// the file holds no identifier. Throws FileError when a file that exists can't
// be read.
std::string machineId();

// The same for the identifier file at path.
std::string machineIdFromFile(const std::string& path);

} // namespace sievegate
