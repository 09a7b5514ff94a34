// sievegate-judge as the program runs: started, asked over loopback, stopped.
#include "tests/cli/programrun.h"
#include "tests/engine/judge/judgeclient.h"
#include "tests/support/realservers/loopbackports.h"
#include "tests/support/realservers/tempfolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace sievegate {
namespace {

using testsupport::JudgeClient;
using testsupport::ProgramRun;
using testsupport::TempFolder;

constexpr const char* program = SIEVEGATE_JUDGE_PROGRAM;

// The program listening on a free port of 127.0.0.1 with args added, past its
// start (it says "listening on" once bound and, as root, once it became the
// user asked for); retried on another port when another process took the one
// chosen first.
struct StartedJudge {
    // Owned through a pointer, so that a StartedJudge can be returned by value while the process
    // it stands for stays the same.
    std::unique_ptr<ProgramRun> run;
    std::uint16_t port = 0;
};

// Makes up to five attempts, each of which polls 500 times with 20 ms between, so about 10
// seconds. Throws when the last one fails. The default address is never used, because --listen
// comes first in the arguments.
StartedJudge startJudge(const TempFolder& folder, const std::vector<std::string>& args) {
    const std::filesystem::path errors = folder.path() / "stderr.txt";
    for (int attempt = 0; attempt < 5; ++attempt) {
        StartedJudge judge;
        judge.port = testsupport::freeLoopbackPort();
        std::vector<std::string> all{"--listen", "127.0.0.1:" + std::to_string(judge.port)};
        all.insert(all.end(), args.begin(), args.end());
        judge.run = std::make_unique<ProgramRun>(program, all, folder.path());
        for (int wait = 0; wait < 500; ++wait) {
            // The file may not be there yet just after the start; that counts as nothing said.
            const std::string said =
                std::filesystem::exists(errors) ? judge.run->standardError() : std::string();
            // The program has given up, so the next attempt starts at once and doesn't sit out the
            // 10 seconds.
            if (said.find("cannot") != std::string::npos)
                break;
            // The message alone isn't enough: the port must also be found listening under this
            // process's pid.
            if (said.find("listening on") != std::string::npos &&
                testsupport::listensOn(judge.run->pid(), judge.port))
                return judge;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Also done after a time-out, when the program may still be running: it is killed and
        // waited for before the next attempt takes the same folder.
        judge.run->signal(SIGKILL);
        judge.run->wait();
    }
    throw std::runtime_error("sievegate-judge did not start");
}

boost::asio::ip::tcp::endpoint at(std::uint16_t port) {
    return {boost::asio::ip::make_address("127.0.0.1"), port};
}

// The Uid line of /proc/<pid>/status: real, effective, saved and file user.
std::string userIds(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0)
            return line;
    // Empty when the process is gone, which then fails the comparison with the expected ids.
    return {};
}

TEST(JudgeProgram, ServesUntilTerminatedAndLogsOnlyWhenAsked) {
    struct Case {
        std::vector<std::string> args;
        int stopSignal;
        bool logs;
        bool logsHeaders;
    };
    // Both SIGTERM and SIGINT have to lead to exit code 0. --log-headers is given without --log
    // and still has to log the request line.
    const Case cases[] = {
        {{"--threads", "2"}, SIGTERM, false, false},
        {{"--log", "--threads", "1"}, SIGINT, true, false},
        {{"--log-headers"}, SIGTERM, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        TempFolder folder("sievegate-judge");
        StartedJudge judge = startJudge(folder, c.args);
        JudgeClient client(at(judge.port));
        // The header's value is a marker: it may turn up in the log with --log-headers and in no
        // other case.
        const nlohmann::json page =
            client.ask("GET /x HTTP/1.1\r\nHost: j\r\nX-Secret: s3cr3t\r\n\r\n").page();
        // The client connects directly, so the port the judge sees is the client's own local one.
        EXPECT_EQ(page["remote_port"], client.localEndpoint().port());
        judge.run->signal(c.stopSignal);
        // Waited for before the log is read, so that nothing is still being written.
        EXPECT_EQ(judge.run->wait(), 0);
        const std::string log = judge.run->standardError();
        EXPECT_NE(log.find("listening on 127.0.0.1:" + std::to_string(judge.port)),
                  std::string::npos)
            << log;
        // With the client's own port in it, the text can only match this client's request.
        const std::string requestLine =
            "127.0.0.1:" + std::to_string(client.localEndpoint().port()) + " GET 2 200";
        // Compares presence with the flag, so a line logged without being asked for fails just as
        // a missing one does.
        EXPECT_EQ(log.find(requestLine) != std::string::npos, c.logs) << log;
        EXPECT_EQ(log.find("s3cr3t") != std::string::npos, c.logsHeaders) << log;
        EXPECT_EQ(judge.run->standardOutput(), "");
    }
}

TEST(JudgeProgram, BadOptionsEndWithStatusTwoAndTheReason) {
    TempFolder folder("sievegate-judge");
    ProgramRun run(program, {"--listen", "nowhere"}, folder.path());
    // Bad options end with 2, while a start that fails, as in the tests below, ends with 1.
    EXPECT_EQ(run.wait(), 2);
    EXPECT_NE(run.standardError().find("sievegate-judge: --listen needs ADDRESS:PORT"),
              std::string::npos)
        << run.standardError();
}

TEST(JudgeProgram, CannotStartOnAPortTaken) {
    TempFolder folder("sievegate-judge");
    StartedJudge first = startJudge(folder, {});
    // A folder of its own keeps the second program's output apart from that of the first, which is
    // still running.
    TempFolder otherFolder("sievegate-judge");
    ProgramRun second(program, {"--listen", "127.0.0.1:" + std::to_string(first.port)},
                      otherFolder.path());
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.standardError().find("cannot start"), std::string::npos);
    first.run->signal(SIGTERM);
    EXPECT_EQ(first.run->wait(), 0);
}

TEST(JudgeProgram, RootBecomesTheUserGivenOnceBound) {
    // Only root may change to another user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    // Opened to everyone below, since the program goes on as nobody while this folder is its own.
    TempFolder folder("sievegate-judge");
    ::chmod(folder.path().c_str(), 0777);
    {
        StartedJudge judge = startJudge(folder, {"--user", "nobody"});
        EXPECT_EQ(JudgeClient(at(judge.port)).ask().status, 200u);
        // All four ids have to be nobody's. A saved id still at 0 would let the process become
        // root again.
        EXPECT_EQ(userIds(judge.run->pid()), "Uid:\t65534\t65534\t65534\t65534");
        EXPECT_EQ(judge.run->standardError().find("warning"), std::string::npos);
        judge.run->signal(SIGTERM);
        EXPECT_EQ(judge.run->wait(), 0);
    }
    {
        StartedJudge judge = startJudge(folder, {});
        // Without --user the program still starts as root, but says so.
        EXPECT_NE(judge.run->standardError().find("warning: running as root"), std::string::npos);
        judge.run->signal(SIGTERM);
        judge.run->wait();
    }
    // The port is a free one, so the unknown user is what stops this start.
    ProgramRun unknown(program,
                       {"--listen", "127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()),
                        "--user", "no-such-user-here"},
                       folder.path());
    EXPECT_EQ(unknown.wait(), 1);
    EXPECT_NE(unknown.standardError().find("no user \"no-such-user-here\""), std::string::npos);
}

} // namespace
} // namespace sievegate
