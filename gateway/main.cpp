/*
 * Passes the arguments after the program's name to the gateway command and returns its exit
 * status.
 */
#include "gateway/gatewaycommand.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return sievegate::gateway::runGatewayCommand(std::vector<std::string>(argv + 1, argv + argc));
}
