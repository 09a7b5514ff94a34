// scripts/check-on-hosts.sh with GNU parallel's local runner in place of ssh
// hosts: real nginx and microsocks on loopback, the script and sievegate-check
// started as processes of their own.
#include "engine/platform/filedescriptor.h"
#include "engine/platform/fileio.h"
#include "tests/cli/programrun.h"
#include "tests/support/missingprograms.h"
#include "tests/support/realservers/microsocksserver.h"
#include "tests/support/realservers/nginxorigin.h"
#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realservers/testcertificates.h"
#include "tests/support/realserversuite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <exception>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace sievegate::testsupport;
namespace fs = std::filesystem;

const std::string program = SIEVEGATE_CHECK_PROGRAM;
const std::string script = SIEVEGATE_CHECK_ON_HOSTS_SCRIPT;

struct CheckOnHostsServers {
    static std::vector<std::string> programs() { return {"nginx", "microsocks", "parallel"}; }
    TempFolder folder{"sievegate-check-on-hosts-test"};
    TestCertificates certificates{folder};
    NginxOrigin origin{folder, certificates};
    MicrosocksServer socks{folder, "socks"};
    MicrosocksServer socksWithUser{folder, "socksuser", "alice", "wonder"};
};

class CheckOnHostsTest : public RealServerSuite<CheckOnHostsServers> {
protected:
    void SetUp() override {
        RealServerSuite::SetUp();
        if (serversAreUp())
            m_work = makeTestFolder();
    }

    std::string originUrl() const {
        return "http://127.0.0.1:" + std::to_string(sServers->origin.httpPort()) + "/";
    }

    fs::path m_work;
};

// Small chunks of a list whose rows all have a fixed outcome, checked two
// chunks at a time: the merged results are those of one run over the list.
// The first row waits out its read time-out at a port that never answers, so
// the first chunk ends after those behind it.
TEST_F(CheckOnHostsTest, MergedResultsAreThoseOfOneRun) {
    // Connections complete in the backlog and are never accepted.
    const sievegate::FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int silent = listener.get();
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(silent, 16), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);

    const std::string socks = "socks5://127.0.0.1:" + std::to_string(sServers->socks.port());
    const std::string socksUser =
        "socks5://127.0.0.1:" + std::to_string(sServers->socksWithUser.port());
    const std::string silentEntry = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    std::string list = silentEntry + "\n";
    for (int i = 0; i < 12; ++i)
        list += socks + "\n" +                  // works
                "127.0.0.1:1\n" +               // no scheme: four rows, each refused
                socksUser + ":alice:wonder\n" + // works
                "http://127.0.0.1:1\r\n" +      // refused
                socksUser + ":alice:wrong\n";   // refused by the proxy
    const fs::path listFile = m_work / "list.txt";
    std::ofstream(listFile, std::ios::binary) << list;

    const std::vector<std::string> options{"--test-url", originUrl(), "--read-timeout", "1000"};
    std::vector<std::string> singleArgs = options;
    singleArgs.push_back(listFile.string());
    ProgramRun single(program, singleArgs, m_work);
    ASSERT_EQ(single.wait(), 0) << single.standardError();
    const std::string expected = single.standardOutput();
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1 + 12 * 8) << expected;
    ASSERT_EQ(expected.rfind(silentEntry + ",Failed,Read timed out.\r\n", 0), 0u) << expected;
    ASSERT_NE(expected.find(",Success,"), std::string::npos) << expected;

    const struct {
        const char* what;
        std::string hosts;
        bool fromStandardInput;
    } cases[] = {
        {"two chunks at a time, list file", "2/:", false},
        {"one chunk at a time, standard input", ":", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // About four lines a chunk: many chunks, finishing in any order.
        std::vector<std::string> args{"-S", c.hosts, "--block", "100", "--check-program", program};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(c.fromStandardInput ? "-" : listFile.string());
        ProgramRun run(script, args, m_work, c.fromStandardInput ? list : std::string());
        ASSERT_EQ(run.wait(), 0) << run.standardError();
        EXPECT_EQ(run.standardOutput(), expected);
    }
}

// Needs no server: nothing is probed.
TEST(CheckOnHostsInputTest, RefusesWhatItCannotMergeWithStatusTwo) {
    if (const auto missing = missingPrograms({"parallel"}); !missing.empty())
        SKIP_OR_FAIL_FOR_MISSING_PROGRAMS(missing);
    const TempFolder work("sievegate-check-on-hosts-input");
    const std::string list = (work.path() / "list.txt").string();
    std::ofstream(list) << "http://127.0.0.1:1\n";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{list}, "no hosts given"},
        {{"-S", ":", "-o", "out.csv", list}, "-o is not taken here"},
        {{"-S", ":", "--pages", "pages", list}, "--pages is not taken here"},
        {{"-S", ":", "--test-url", "http://127.0.0.1:1/"}, "cannot read http://127.0.0.1:1/"},
        {{"-S", ":", (work.path() / "missing.txt").string()}, "cannot read"},
        // sievegate-check's own refusal comes through with its status.
        {{"-S", ":", "--check-program", program, "--frobnicate", list},
         "unknown option --frobnicate"},
        // Options reach it as they were given: no shell expansion, no
        // replacement strings of GNU parallel.
        {{"-S", ":", "--check-program", program, "--format", "{} {#} $HOME", list},
         "not \"{} {#} $HOME\""},
    };
    for (const auto& c : cases) {
        ProgramRun run(script, c.args, work.path());
        EXPECT_EQ(run.wait(), 2) << c.message << ": " << run.standardError();
        EXPECT_NE(run.standardError().find(c.message), std::string::npos) << run.standardError();
        EXPECT_TRUE(run.standardOutput().empty()) << c.message;
    }
}

} // namespace
