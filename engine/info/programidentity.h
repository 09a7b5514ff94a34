#pragma once

#include <string>

namespace sievegate {

// Who the program is, formed once while the main window is created and only read
// afterwards (about window, update check, feedback, data folder).
struct ProgramIdentity {
    std::string companyName;
    std::string productName;
    std::string versionText;        // "%d.%d" of the program file's major and minor version
    std::string applicationCaption; // CompanyName + " - " + ProductName
};

// Reads the identity from the version record of programFile: company and product
// name, "%d.%d" of the file version's major and minor numbers, and the caption.
// Throws like readVersionData.
ProgramIdentity readProgramIdentity(const std::string& programFile);

const ProgramIdentity& currentIdentity();
// Main thread, at start only: later readers on other threads rely on it not changing.
void setIdentity(ProgramIdentity identity);

} // namespace sievegate
