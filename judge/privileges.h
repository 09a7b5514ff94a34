#pragma once

#include <string>

namespace sievegate::judge {

// Makes the process user (by name) for good: its groups, group and user,
// each step checked, and then a check that root cannot be taken back.
// Returns an empty string on success, else what failed.
std::string becomeUser(const std::string& user);

} // namespace sievegate::judge
