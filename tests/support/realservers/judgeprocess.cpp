/*
 * Runs the given judge program with one thread on a free loopback port; its folder is made first
 * because the child creates judge.log there, and the address is rebuilt for each port launch()
 * tries.
 */
#include "tests/support/realservers/judgeprocess.h"

#include "tests/support/realservers/tempfolder.h"

#include <filesystem>

namespace sievegate::testsupport {

JudgeProcess::JudgeProcess(const TempFolder& folder, const std::string& program) {
    std::filesystem::create_directories(folder.path() / "judge");
    launch("sievegate-judge", {{false}}, folder.path() / "judge" / "judge.log",
           [&](const std::vector<std::uint16_t>& p) {
               return std::vector<std::string>{
                   program, "--listen", "127.0.0.1:" + std::to_string(p[0]), "--threads", "1"};
           });
}

} // namespace sievegate::testsupport
