#pragma once

#include <string>
#include <vector>

namespace sievegate::testsupport {

// The programs among names that are not installed (findProgram finds none), in
// the order given.
std::vector<std::string> missingPrograms(const std::vector<std::string>& names);

// True when the environment variable CI is set and not empty. A CI machine is
// set up with every server program the tests run, so there a missing one is a
// fault of the machine: the tests that need it fail. Elsewhere they are skipped.
bool serverProgramsRequired();

// The names joined by blanks, for a message: "squid danted".
std::string programNames(const std::vector<std::string>& names);

} // namespace sievegate::testsupport
