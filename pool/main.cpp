#include "engine/platform/memoryarenas.h"
#include "engine/platform/openfileslimit.h"
#include "pool/poolcommand.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    sievegate::limitMemoryArenas();
    // As many connections as the system lets this process have.
    sievegate::raiseOpenFilesLimit();
    return sievegate::pool::runPoolCommand("/proc/self/exe",
                                           std::vector<std::string>(argv + 1, argv + argc));
}
