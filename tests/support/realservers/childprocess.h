#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sievegate::testsupport {

// The full path of a program found on PATH or in the system folders that a root
// shell usually has (/usr/sbin, /sbin); empty when there is none.
std::filesystem::path findProgram(const std::string& name);

// A server or tool run as a child process in a process group of its own, with
// its standard output and error going to a file. The group is signalled on stop,
// so helpers that a server forks (squid's authenticator, dante's workers) end
// with it. The child also gets SIGKILL when the thread that started it ends, so a
// crashed test leaves no servers behind.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // argv[0] must be a full path. Throws std::runtime_error when fork fails.
    void start(const std::vector<std::string>& argv, const std::filesystem::path& outputFile);
    // False once the child has ended (its exit status is then collected).
    bool running();
    int pid() const { return m_pid; }
    // SIGTERM to the group, SIGKILL after a grace period; waits for the child.
    void stop();

    // Runs argv to its end; returns its exit code (-1 when killed by a signal).
    static int run(const std::vector<std::string>& argv, const std::filesystem::path& outputFile);

private:
    int m_pid = -1;
};

} // namespace sievegate::testsupport
