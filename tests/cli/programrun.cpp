#include "tests/cli/programrun.h"

#include "engine/platform/filedescriptor.h"
#include "engine/platform/fileio.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace sievegate::testsupport {

ProgramRun::ProgramRun(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder, const std::string& input)
    : m_folder(folder) {
    // The whole input goes into the pipe before the program starts, so no
    // writer has to keep up with it; then only the program holds the pipe.
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    FileDescriptor in(pipeEnds[0]);
    {
        FileDescriptor out(pipeEnds[1]);
        if (input.size() > 65536 ||
            ::write(out.get(), input.data(), input.size()) != static_cast<ssize_t>(input.size()))
            throw std::runtime_error("the input does not fit into the pipe");
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto outFile = (folder / "stdout.txt").string();
    const auto errFile = (folder / "stderr.txt").string();

    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0)
            ::_exit(127);
        ::dup2(in.get(), 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
}

ProgramRun::~ProgramRun() {
    if (m_status < 0 && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void ProgramRun::signal(int number) const {
    ::kill(m_pid, number);
}

int ProgramRun::wait() {
    if (m_status >= 0)
        return m_status;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0) {
    }
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_status;
}

std::string ProgramRun::standardOutput() const {
    return readWholeFile(m_folder / "stdout.txt");
}

std::string ProgramRun::standardError() const {
    return readWholeFile(m_folder / "stderr.txt");
}

} // namespace sievegate::testsupport
