/*
 * Starts a judge program that logs its requests, and counts them by reading the log anew on each
 * call. requestsByAddress() parses the file and the other two counts build on its map, so a result
 * covers what the log holds at that moment.
 */
#include "tests/gui/x/loggingjudge.h"

#include "tests/support/realservers/tempfolder.h"

#include <fstream>

namespace sievegate::testsupport {

LoggingJudge::LoggingJudge(const TempFolder& folder, const std::string& program)
    : m_log(folder.path() / "judge" / "judge.log") {
    std::filesystem::create_directories(m_log.parent_path());
    launch("sievegate-judge", {{false}}, m_log, [&](const std::vector<std::uint16_t>& p) {
        return std::vector<std::string>{
            program, "--listen", "127.0.0.1:" + std::to_string(p[0]), "--threads", "1", "--log"};
    });
}

std::map<std::string, int> LoggingJudge::requestsByAddress() const {
    std::map<std::string, int> counts;
    std::ifstream in(m_log);
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && line.find(" GET ") != std::string::npos)
            ++counts[line.substr(0, colon)];
    }
    return counts;
}

int LoggingJudge::requestsFrom(const std::string& address) const {
    const std::map<std::string, int> counts = requestsByAddress();
    const auto found = counts.find(address);
    return found == counts.end() ? 0 : found->second;
}

int LoggingJudge::requests() const {
    int all = 0;
    for (const auto& [address, count] : requestsByAddress())
        all += count;
    return all;
}

} // namespace sievegate::testsupport
