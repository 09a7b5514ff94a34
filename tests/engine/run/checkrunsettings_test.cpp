// Where a run takes its settings: a source asked once for the mode and once per
// row; and the probe a run uses unless told otherwise.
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
    std::mutex mutex;
    auto current = std::make_shared<const SettingsValues>(withMode(false));
    int asked = 0;
    auto source = [&] {
        std::lock_guard lock(mutex);
        ++asked;
        return current;
    };
    TestHost host;
    host.append("ok:1");
    host.append("ok:2");
    std::vector<std::pair<std::string, Protocol>> seen; // URL, protocol
    host.check(source, answerAtOnce([&](const ProbeRequest& request) {
                   seen.emplace_back(request.url, request.protocol);
                   if (request.port == "1") {
                       SettingsValues changed;
                       changed.testUrl = "http://origin.test/new";
                       changed.defaultProtocol = "socks5";
                       changed.multiThread = true; // read once per run: no effect on this one
                       std::lock_guard lock(mutex);
                       current = std::make_shared<const SettingsValues>(std::move(changed));
                   }
                   return ProbeOutcome::page("page");
               }));
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, Protocol>>{
                  {defaultTestUrl, Protocol::Http}, {"http://origin.test/new", Protocol::Socks5}}));
    // Still sequential: the second row starts after the first has finished.
    EXPECT_EQ(host.events(),
              (std::vector<std::string>{"started ok:1", "started ok:2", "finished"}));
    EXPECT_EQ(asked, 3); // the mode, then once per row
}

// A run probes for real unless it is given a probe of its own.
TEST(CheckRunSettingsTest, ByDefaultProbesForReal) {
    // A loopback port where nothing listens: bound once, then released.
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor slot(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string entry = "127.0.0.1:" + std::to_string(slot.local_endpoint().port());
    slot.close();

    TestHost host;
    host.append(entry);
    host.check(fixedSettings(withMode(false)), RunSetup{}.probe);

    EXPECT_EQ(host.list.at(0).status, RowStatus::Failed);
    EXPECT_EQ(host.list.at(0).error, "Socket Error # 10061 Connection refused.");
    EXPECT_EQ(host.events(), (std::vector<std::string>{"started " + entry, "finished"}));
}

} // namespace
} // namespace sievegate
