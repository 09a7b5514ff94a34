/*
 * Looks up programs and runs them as children that each lead a process group. start() forks and
 * keeps the child's pid in m_pid, which running(), stop() and the destructor work on; -1 means
 * that there is no child to signal or wait for. Both running() and stop() kill what is left of the
 * group once the leader has ended and then reset m_pid, because the system may give a collected
 * pid to another process. run() uses the same start but waits without a time limit.
 */
#include "tests/support/realservers/childprocess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sievegate::testsupport {

std::filesystem::path findProgram(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The system folders come last, so a program on PATH wins. An unset PATH leaves a leading ":",
    // whose empty entry is skipped below.
    path += ":/usr/local/sbin:/usr/sbin:/sbin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        // An empty entry, as in "/a::/b", is passed over, so the current folder is not searched as
        // a shell would do.
        if (end > start) {
            std::filesystem::path candidate =
                std::filesystem::path(path.substr(start, end - start)) / name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

ChildProcess::~ChildProcess() {
    stop();
}

void ChildProcess::start(const std::vector<std::string>& argv,
                         const std::filesystem::path& outputFile) {
    // The object tracks one child, so an earlier one must end before m_pid is overwritten.
    stop();
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed in a threaded process.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execv() needs a null pointer as the end mark. The other pointers borrow the strings of argv,
    // which stay alive during the call.
    args.push_back(nullptr);
    const std::string output = outputFile.string();

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // When execv() fails the child ends with 127, which run() returns and running() sees as an
    // ended child.
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // O_APPEND keeps the output of earlier starts that used the same file.
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (in >= 0)
            ::dup2(in, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // Set the group from this side too, so a stop() right after start() reaches it.
    ::setpgid(pid, pid);
    m_pid = pid;
}

bool ChildProcess::running() {
    if (m_pid <= 0)
        return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // The leader is gone; helpers it forked may still be alive.
        ::kill(-m_pid, SIGKILL);
        m_pid = -1;
        return false;
    }
    return true;
}

void ChildProcess::stop() {
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // waitpid() returns 0 while the child is alive; the pid or an error ends the loop.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-m_pid, SIGKILL);
    m_pid = -1;
}

int ChildProcess::run(const std::vector<std::string>& argv,
                      const std::filesystem::path& outputFile) {
    ChildProcess child;
    child.start(argv, outputFile);
    int status = 0;
    ::waitpid(child.m_pid, &status, 0);
    // The child is already collected, so the destructor's stop() must find nothing to signal.
    child.m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace sievegate::testsupport
