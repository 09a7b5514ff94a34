#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sievegate::testsupport {

// A program started with its standard input from a pipe that holds input (at
// most 64 KiB, the pipe's own buffer) and its outputs into files of a folder,
// so that a test can read them after it ended.
class ProgramRun {
public:
    ProgramRun(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& folder, const std::string& input = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    int pid() const { return m_pid; }
    void signal(int number) const;
    // Waits for the end; the exit status, or 128 + signal.
    int wait();
    std::string standardOutput() const;
    std::string standardError() const;

private:
    std::filesystem::path m_folder;
    int m_pid = -1;
    int m_status = -1;
};

} // namespace sievegate::testsupport
