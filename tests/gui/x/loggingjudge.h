#pragma once

#include "tests/support/realservers/loopbackserver.h"

#include <filesystem>
#include <map>
#include <string>

namespace sievegate::testsupport {

class TempFolder;

// The built sievegate-judge on 127.0.0.1 with one line per request in its log
// ("127.0.0.4:41234 GET 1 200"), so that a test can count who asked it.
class LoggingJudge : public LoopbackServer {
public:
    LoggingJudge(const TempFolder& folder, const std::string& program);

    // How many requests came from each address so far.
    std::map<std::string, int> requestsByAddress() const;
    int requestsFrom(const std::string& address) const;
    int requests() const;

private:
    std::filesystem::path m_log;
};

} // namespace sievegate::testsupport
