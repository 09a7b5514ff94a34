// sievegate-gateway as the program runs: started over a list file, used by
// curl through real proxies in front of nginx, the list changed under load.
#include "engine/pool/poolstore.h"
#include "tests/cli/programrun.h"
#include "tests/engine/gateway/runninggateway.h"
#include "tests/support/realservers/childprocess.h"
#include "tests/support/realservers/loopbackports.h"
#include "tests/support/realservers/nginxorigin.h"
#include "tests/support/realservers/squidproxy.h"
#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realservers/testcertificates.h"
#include "tests/support/realservers/tinyproxyserver.h"
#include "tests/support/realserversuite.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace sievegate {
namespace {

using namespace std::chrono_literals;
using testsupport::OriginPages;
using testsupport::ProgramRun;
using testsupport::TempFolder;

// Starts the built gateway program as a child process and sends it requests with curl, through
// tinyproxy and squid to an nginx origin. startGateway picks the ports and returns once the
// program listens, so the tests can send requests at once. They then change the source of the
// upstreams, a list file or a pool database, while the program runs, and learn the result from its
// standard error and its status page. A last test checks the exit status of short runs. The
// servers are shared, while each test has a folder of its own.
constexpr const char* program = SIEVEGATE_GATEWAY_PROGRAM;

// The folder comes first because the certificates and servers are built from it. Members are
// destroyed in reverse order, so the servers are gone before the folder.
struct ProgramServers {
    static std::vector<std::string> programs() { return {"nginx", "squid", "tinyproxy", "curl"}; }
    TempFolder folder{"sievegate-gateway-program"};
    testsupport::TestCertificates certificates{folder};
    testsupport::NginxOrigin origin{folder, certificates};
    testsupport::TinyproxyServer tinyproxy{folder};
    testsupport::SquidProxy squid{folder, "squid"};
};

// The program on free ports of 127.0.0.1 (HTTP and status), past its start.
struct StartedGateway {
    // Held by pointer, so the struct can be returned by moving it while the running program's
    // object stays where it is.
    std::unique_ptr<ProgramRun> run;
    std::uint16_t port = 0;
    std::uint16_t statusPort = 0;
};

// Returns a gateway that already accepts connections, or throws, which fails the calling test. The
// caller's arguments follow the two listener options set here.
StartedGateway startGateway(const std::filesystem::path& folder, std::vector<std::string> args) {
    // A port that was free when asked for can be taken before the program opens it, so each
    // attempt asks for new ones.
    for (int attempt = 0; attempt < 5; ++attempt) {
        StartedGateway gateway;
        gateway.port = testsupport::freeLoopbackPort();
        gateway.statusPort = testsupport::freeLoopbackPort();
        std::vector<std::string> all{"--listen", "127.0.0.1:" + std::to_string(gateway.port),
                                     "--status", "127.0.0.1:" + std::to_string(gateway.statusPort)};
        all.insert(all.end(), args.begin(), args.end());
        gateway.run = std::make_unique<ProgramRun>(program, all, folder);
        // 500 waits of 20 ms give the program about ten seconds per attempt.
        for (int wait = 0; wait < 500; ++wait) {
            // Just after the start the output file may not exist yet. That counts as no output so
            // far.
            const std::string said = std::filesystem::exists(folder / "stderr.txt")
                                         ? gateway.run->standardError()
                                         : std::string();
            // The program has reported a failure, so there is no point in waiting out the ten
            // seconds. The next attempt starts at once.
            if (said.find("cannot") != std::string::npos)
                break;
            // The message alone isn't enough: both ports must be held by this very process, so
            // another program on the same port isn't taken for the gateway.
            if (said.find("HTTP on") != std::string::npos &&
                testsupport::listensOn(gateway.run->pid(), gateway.port) &&
                testsupport::listensOn(gateway.run->pid(), gateway.statusPort))
                return gateway;
            std::this_thread::sleep_for(20ms);
        }
        // The failed process must be gone before the next one starts, since both use the same
        // folder for their output.
        gateway.run->signal(SIGKILL);
        gateway.run->wait();
    }
    throw std::runtime_error("sievegate-gateway did not start");
}

class GatewayProgramTest : public testsupport::RealServerSuite<ProgramServers> {
protected:
    // The path must begin with "/", as it is put straight after the port.
    static std::string page(std::string_view path) {
        return "http://127.0.0.1:" + std::to_string(sServers->origin.httpPort()) +
               std::string(path);
    }
    // Replaces the list at once, as a checker writing its output does.
    static void writeList(const std::filesystem::path& file, const std::string& text) {
        const auto next = file.string() + ".new";
        // The temporary stream is closed at the end of this statement, so the text is written out
        // before the rename. The new file lies in the same folder, which lets the rename replace
        // the old one in a single step.
        std::ofstream(next) << text;
        std::filesystem::rename(next, file);
    }
    // Asks the status port directly, not through the proxy. An answer that isn't JSON makes parse
    // throw, which fails the test.
    nlohmann::json status(const std::filesystem::path& folder, std::uint16_t port) {
        const auto result =
            testsupport::runCurl(folder, {"http://127.0.0.1:" + std::to_string(port) + "/"});
        return nlohmann::json::parse(result.body);
    }
};

TEST_F(GatewayProgramTest, ReloadsTheListWithoutDroppingOpenConnections) {
    if (!serversAreUp())
        return;
    const auto folder = makeTestFolder();
    const auto list = folder / "list.txt";
    const std::string tinyproxy = "http://127.0.0.1:" + std::to_string(sServers->tinyproxy.port());
    const std::string squid = "http://127.0.0.1:" + std::to_string(sServers->squid.port());
    // With one upstream in the list, the download and the first requests can only go through
    // tinyproxy. After the change only squid is left for new ones.
    writeList(list, tinyproxy + "\n");
    StartedGateway gateway = startGateway(folder, {"--list", list.string()});
    const std::string proxy = "http://127.0.0.1:" + std::to_string(gateway.port);

    // A slow download holds its tunnel through tinyproxy across the reload.
    testsupport::ChildProcess slow;
    const auto slowBody = folder / "slow.body";
    // Runs in the background, and the rate limit makes it last past the reload. Its output files
    // have their own names, apart from those of the other curl runs.
    slow.start({testsupport::findProgram("curl").string(), "-s", "--limit-rate", "150k", "-o",
                slowBody.string(), "-x", proxy, page(OriginPages::bigPath)},
               folder / "slow.out");
    // Requests keep coming all the while.
    std::atomic<bool> loading{true};
    // The counters are shared by two threads and so are atomic. firstFailure is a plain string:
    // only the load thread writes it, and it is read after the join.
    std::atomic<int> failed{0};
    std::atomic<int> done{0};
    std::string firstFailure;
    std::thread load([&] {
        while (loading) {
            const auto result = testsupport::runCurl(folder, {"-x", proxy, page("/")});
            // failed++ gives the old count, so only the first failure is kept for the report.
            if (result.status != 200 && failed++ == 0)
                firstFailure = "curl " + std::to_string(result.exitCode) + ", status " +
                               std::to_string(result.status) + ": " + result.body;
            ++done;
        }
    });
    // Gives the download and some requests time to start through tinyproxy before the list
    // changes.
    std::this_thread::sleep_for(300ms);
    writeList(list, squid + "\n");
    for (int wait = 0; wait < 250; ++wait) {
        if (gateway.run->standardError().find("list.txt: 1 upstreams") != std::string::npos)
            break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(gateway.run->standardError().find("list.txt: 1 upstreams"), std::string::npos);
    // Leaves time for requests through the new upstream, whose count is checked below.
    std::this_thread::sleep_for(300ms);
    // The flag is looked at between requests, so a request under way still ends and is counted.
    loading = false;
    load.join();
    EXPECT_EQ(failed, 0) << firstFailure << "\n" << gateway.run->standardError();
    // Without this, a load thread that hardly ran would pass as one without failures.
    EXPECT_GT(done, 2);

    const nlohmann::json now = status(folder, gateway.statusPort);
    ASSERT_EQ(now["upstreams"].size(), 1u);
    EXPECT_EQ(now["upstreams"][0]["upstream"], squid);
    EXPECT_GT(now["upstreams"][0]["requests"], 0);

    // The download went on through the upstream that left the list.
    for (int wait = 0; wait < 500 && slow.running(); ++wait)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(slow.running());
    std::ifstream in(slowBody, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compares the whole text, so a download cut off during the reload can't pass.
    EXPECT_EQ(body, OriginPages::bigText());

    // A list that can't be read leaves the upstreams as they were.
    std::filesystem::remove(list);
    // A folder now has the list's name, so the path exists but can't be read as a list.
    std::filesystem::create_directory(list);
    EXPECT_EQ(testsupport::runCurl(folder, {"-x", proxy, page("/")}).status, 200);

    gateway.run->signal(SIGTERM);
    EXPECT_EQ(gateway.run->wait(), 0);
}

TEST_F(GatewayProgramTest, ServesAPoolsWorkingProxiesAndFollowsItsChecks) {
    if (!serversAreUp())
        return;
    const auto folder = makeTestFolder();
    const std::string pool = (folder / "pool.db").string();
    const std::string tinyproxy = "127.0.0.1:" + std::to_string(sServers->tinyproxy.port());
    const std::string squid = "127.0.0.1:" + std::to_string(sServers->squid.port());
    // Opens the store for one write and closes it on return, so the test doesn't hold the database
    // open while the gateway uses it.
    const auto record = [&](const std::string& address, bool worked) {
        PoolStore store(pool);
        store.record(std::vector{PoolOutcome{ProxyEntry(Protocol::Http, address), worked,
                                             worked ? "" : "Read timed out.", std::nullopt, 1}},
                     {});
    };
    // Both proxies are in the pool before the start, but only the one that worked may become an
    // upstream. Hence the count of 1 below.
    record(tinyproxy, true);
    record(squid, false);
    StartedGateway gateway = startGateway(folder, {"--pool", pool});
    EXPECT_NE(gateway.run->standardError().find(": 1 upstreams"), std::string::npos)
        << gateway.run->standardError();
    const std::string proxy = "http://127.0.0.1:" + std::to_string(gateway.port);
    EXPECT_EQ(testsupport::runCurl(folder, {"-x", proxy, page("/")}).status, 200);

    // A check that finds squid working again adds it.
    record(squid, true);
    // Waits up to 5 seconds (250 times 20 ms) for the program to notice the change by itself;
    // nothing here tells it to reload.
    for (int wait = 0; wait < 250; ++wait) {
        if (gateway.run->standardError().find("pool.db: 2 upstreams") != std::string::npos)
            break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(gateway.run->standardError().find("pool.db: 2 upstreams"), std::string::npos)
        << gateway.run->standardError();
    EXPECT_EQ(status(folder, gateway.statusPort)["upstreams"].size(), 2u);
    gateway.run->signal(SIGTERM);
    EXPECT_EQ(gateway.run->wait(), 0);
}

TEST_F(GatewayProgramTest, ExitsWithTheRightStatus) {
    if (!serversAreUp())
        return;
    const auto folder = makeTestFolder();
    ProgramRun missing(program, {"--list", (folder / "none.txt").string()}, folder);
    // Each run is waited for and its output read before the next one starts, because runs in one
    // folder share their output files.
    EXPECT_EQ(missing.wait(), 2);
    EXPECT_NE(missing.standardError().find("none.txt"), std::string::npos);
    ProgramRun open(program, {"--list", "x", "--listen", "0.0.0.0:8899"}, folder);
    EXPECT_EQ(open.wait(), 2);
    ProgramRun help(program, {"--help"}, folder);
    EXPECT_EQ(help.wait(), 0);
    // Help that was asked for goes to standard output and exits with 0, unlike the refusals above.
    EXPECT_NE(help.standardOutput().find("--list FILE"), std::string::npos);
}

} // namespace
} // namespace sievegate
