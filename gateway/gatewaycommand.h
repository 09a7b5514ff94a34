#pragma once

#include <string>
#include <vector>

namespace sievegate::gateway {

// sievegate-gateway with argv[1..]: serves until SIGINT or SIGTERM. Returns the
// exit status.
int runGatewayCommand(const std::vector<std::string>& args);

} // namespace sievegate::gateway
