/*
 * Checks which server programs findProgram can locate and whether their absence matters on this
 * machine.
 */
#include "tests/support/realservers/serverprograms.h"

#include "tests/support/realservers/childprocess.h"

#include <cstdlib>

namespace sievegate::testsupport {

std::vector<std::string> missingPrograms(const std::vector<std::string>& names) {
    std::vector<std::string> missing;
    for (const std::string& name : names)
        if (findProgram(name).empty())
            missing.push_back(name);
    return missing;
}

bool serverProgramsRequired() {
    const char* ci = std::getenv("CI");
    // A CI variable set to the empty string counts as unset, so an empty value turns the
    // requirement off.
    return ci != nullptr && *ci != '\0';
}

std::string programNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

} // namespace sievegate::testsupport
