#pragma once

#include "tests/support/realservers/loopbackserver.h"

#include <string>

namespace sievegate::testsupport {

class TempFolder;

// The built sievegate-judge on 127.0.0.1, as a user runs it.
class JudgeProcess : public LoopbackServer {
public:
    JudgeProcess(const TempFolder& folder, const std::string& program);
};

} // namespace sievegate::testsupport
