#pragma once

#include <string>

namespace sievegate {

// Who the program is, formed once while the main window is created and only read
// afterwards (about window, update check, feedback, data folder).
struct ProgramIdentity {
    std::string CompanyName;
    std::string ProductName;
    std::string VersionText;        // "%d.%d" of the program file's major and minor version
    std::string ApplicationCaption; // CompanyName + " - " + ProductName
};

const ProgramIdentity& CurrentIdentity();
// Main thread, at start only: later readers on other threads rely on it not changing.
void SetIdentity(ProgramIdentity identity);

} // namespace sievegate
