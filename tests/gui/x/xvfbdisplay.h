#pragma once

#include "tests/support/realservers/childprocess.h"

#include <filesystem>
#include <string>

namespace sievegate::testsupport {

// Xvfb on a display number of its own (the first free one from 90), reachable
// once the constructor returns; stopped when the object goes. Throws
// std::runtime_error when no display could be started.
class XvfbDisplay {
public:
    explicit XvfbDisplay(const std::filesystem::path& logFolder);
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    ~XvfbDisplay();

    // ":91", for DISPLAY.
    const std::string& name() const { return m_name; }

private:
    ChildProcess m_server;
    std::string m_name;
};

} // namespace sievegate::testsupport
