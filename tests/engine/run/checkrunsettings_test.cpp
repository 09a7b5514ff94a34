// Where a run takes its settings: a source asked once for the mode and once per
// row, and by default the process-wide values.
#include "engine/run/checkrun.h"
#include "engine/settings/settingsvalues.h"
#include "tests/engine/run/runtesthost.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sievegate {
namespace {

using namespace testsupport;

// In sequential mode, where the order of rows is fixed: the mode is read once at
// the start of the run, the other values at the start of each row.
TEST(CheckRunSettingsTest, EachRowTakesTheSettingsOfItsStart) {
    StopRequested = false;
    std::mutex mutex;
    auto current = std::make_shared<const SettingsValues>(withMode(false));
    int asked = 0;
    auto source = [&] {
        std::lock_guard lock(mutex);
        ++asked;
        return current;
    };
    TestHost host;
    host.list.appendEntry("ok:1");
    host.list.appendEntry("ok:2");
    std::vector<std::pair<std::string, std::string>> seen; // URL, protocol
    CheckRun run(host.list.allIds(), host, source, answerAtOnce([&](const ProbeRequest& request) {
                     seen.emplace_back(request.url, request.protocol);
                     if (request.port == "1") {
                         SettingsValues changed;
                         changed.TestURL = "http://origin.test/new";
                         changed.DefaultProtocol = "socks5";
                         changed.MultiThread = true; // read once per run: no effect on this one
                         std::lock_guard lock(mutex);
                         current = std::make_shared<const SettingsValues>(std::move(changed));
                     }
                     return ProbeOutcome::page("page");
                 }));
    run.CheckProxies();
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {DefaultTestURL, "http"}, {"http://origin.test/new", "socks5"}}));
    EXPECT_EQ(host.events().size(), 5u); // still sequential: two rows named and waited for
    EXPECT_EQ(asked, 3);                 // the mode, then once per row
}

// The two-argument form, as the window's checking thread makes it: the
// process-wide settings and the real probe.
TEST(CheckRunSettingsTest, ByDefaultFollowsTheProcessSettingsAndProbes) {
    // A loopback port where nothing listens: bound once, then released.
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor slot(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string entry = "127.0.0.1:" + std::to_string(slot.local_endpoint().port());
    slot.close();

    StopRequested = false;
    ReplaceSettings(withMode(false)); // the default is parallel
    TestHost host;
    host.list.appendEntry(entry);
    CheckRun run(host.list.allIds(), host);
    run.CheckProxies();
    ReplaceSettings(SettingsValues());

    EXPECT_EQ(host.list.at(0).status, RowStatus::Failed);
    EXPECT_EQ(host.list.at(0).error, "Socket Error # 10061 Connection refused.");
    EXPECT_EQ(host.events(),
              (std::vector<std::string>{"Checking " + entry + "...", "wait", "finished"}));
}

} // namespace
} // namespace sievegate
