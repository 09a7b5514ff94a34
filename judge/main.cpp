/*
 * Passes the arguments without the program name to runJudgeCommand and returns its status.
 */
#include "judge/judgecommand.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return sievegate::judge::runJudgeCommand(std::vector<std::string>(argv + 1, argv + argc));
}
