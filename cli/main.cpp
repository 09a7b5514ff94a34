/*
 * Hands the arguments after argv[0] to RunCheckCommand and returns its exit status.
 */
#include "cli/checkcommand.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return sievegate::cli::RunCheckCommand("/proc/self/exe",
                                           std::vector<std::string>(argv + 1, argv + argc));
}
