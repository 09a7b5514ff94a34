#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sievegate {

// One request head as the judge received it. Names and values keep their
// spelling and order; only the blanks around a value are dropped.
struct JudgeRequest {
    std::string method;
    std::string target;
    int versionMajor = 1;
    int versionMinor = 1;
    std::vector<std::pair<std::string, std::string>> headers;
    bool keepAlive = false; // what the request asks for, by its version and Connection
};

} // namespace sievegate
