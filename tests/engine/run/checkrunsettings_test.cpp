// Where a run takes its settings: a source asked once for the mode and once per
// row; and the probe a run uses unless told otherwise.
#include "engine/run/checkrun.h"
#include "engine/settings/settingsvalues.h"
#include "tests/engine/run/runtesthost.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <atomic>

#include <cstdint>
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
    EXPECT_EQ(host.list.errorAt(0), "Socket Error # 10061 Connection refused.");
    EXPECT_EQ(host.events(), (std::vector<std::string>{"started " + entry, "finished"}));
}

// A big run at the automatic width says once how to check more at once; a
// smaller one, a set width or a sequential run says nothing.
TEST(CheckRunSettingsTest, ABigRunAtTheAutomaticWidthSaysHowToWidenIt) {
    struct Case {
        const char* what;
        std::size_t rows;
        bool multiThread;
        std::int32_t parallelChecks;
        bool noted;
    };
    const Case cases[] = {
        {"1,001 rows, automatic", 1001, true, 0, true},
        {"1,000 rows, automatic", 1000, true, 0, false},
        {"1,001 rows, set width", 1001, true, 8, false},
        {"1,001 rows, sequential", 1001, false, 0, false},
    };
    for (const Case& c : cases) {
        SettingsValues values = withMode(c.multiThread);
        values.parallelChecks = c.parallelChecks;
        TestHost host;
        for (std::size_t i = 0; i < c.rows; ++i)
            host.append("ok:" + std::to_string(i + 1));
        host.check(fixedSettings(values),
                   answerAtOnce([](const ProbeRequest&) { return ProbeOutcome::page("page"); }));
        std::vector<std::string> notes;
        for (const std::string& event : host.events())
            if (event.rfind("started ", 0) != 0 && event != "finished")
                notes.push_back(event);
        if (!c.noted) {
            EXPECT_EQ(notes, std::vector<std::string>{}) << c.what;
            continue;
        }
        ASSERT_EQ(notes.size(), 1u) << c.what;
        EXPECT_EQ(notes[0].rfind("Checking 1001 rows with ", 0), 0u) << notes[0];
        EXPECT_NE(notes[0].find("(automatic)"), std::string::npos) << notes[0];
    }

    EXPECT_EQ(CheckRun::automaticWidthNote(withMode(true), 40000, 4, 1048000),
              "Checking 40000 rows with 4 probes in flight (automatic). Set \"Parallel checks\" "
              "in the settings (sievegate-check: -j N) to check many at once; the open-files "
              "limit allows about 1048000.");
    // What the limit allows: the limit less the descriptors open now and the reserve.
    EXPECT_EQ(CheckRun::openFilesAllowance(1024, 10), 1024u - 10 - 96);
    EXPECT_EQ(CheckRun::openFilesAllowance(50, 10), 1u);
}

// A host longer than any name fails as a name that can't be found, without a
// probe; a row fetched without a proxy has no use for its host and is probed.
TEST(CheckRunSettingsTest, AHostLongerThanAnyNameFailsWithoutAProbe) {
    for (bool multiThread : {true, false}) {
        TestHost host;
        host.append("http://" + std::string(254, 'h') + ":8080");
        host.append("http://" + std::string(253, 'h') + ":8080");
        host.append("socks5://" + std::string(300, 'h') + ":1080:u:" + std::string(300, 'p'));
        std::atomic<int> probes{0};
        host.check(fixedSettings(withMode(multiThread)), answerAtOnce([&](const ProbeRequest&) {
                       ++probes;
                       return ProbeOutcome::failure("probed");
                   }));
        EXPECT_EQ(probes, 1);
        EXPECT_EQ(host.list.errorAt(0), "Socket Error # 11001 Host not found.");
        EXPECT_EQ(host.list.errorAt(1), "probed");
        EXPECT_EQ(host.list.errorAt(2), "Socket Error # 11001 Host not found.");

        SettingsValues direct = withMode(multiThread);
        direct.defaultProtocol = "none";
        TestHost withoutProxy;
        withoutProxy.append(std::string(300, 'h') + ":8080");
        probes = 0;
        withoutProxy.check(fixedSettings(direct), answerAtOnce([&](const ProbeRequest&) {
                               ++probes;
                               return ProbeOutcome::page("page");
                           }));
        EXPECT_EQ(probes, 1);
    }
}

} // namespace
} // namespace sievegate
