// The built sievegate program on an X display (Xvfb), driven by xdotool as a
// user drives it: a list loaded through the Load dialog, a run started with the
// Start button against real squid, tinyproxy, dante and microsocks and
// sievegate-judge as the test address, the rows sorted by a click on the
// "Latency" caption, filtered to elite proxies, exported through Alt+F, E, and
// the failed rows checked again through Alt+L, F. All on loopback.
#include "tests/gui/x/loggingjudge.h"
#include "tests/gui/x/windowdriver.h"
#include "tests/gui/x/xvfbdisplay.h"
#include "tests/support/countrydatabases.h"
#include "tests/support/missingprograms.h"
#include "tests/support/realservers/danteserver.h"
#include "tests/support/realservers/microsocksserver.h"
#include "tests/support/realservers/squidproxy.h"
#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realservers/tinyproxyserver.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>

namespace {

using namespace sievegate::testsupport;
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

std::vector<std::string> entriesOf(const std::vector<json>& rows) {
    std::vector<std::string> entries;
    for (const json& row : rows)
        entries.push_back(row["entry"].get<std::string>());
    return entries;
}

// Whether the rows are in the order of a sort by latency: working rows by
// their latency as numbers, the rows without one after them.
bool inLatencyOrder(const std::vector<json>& rows) {
    return std::is_sorted(rows.begin(), rows.end(), [](const json& a, const json& b) {
        const bool aHas = a["latency_ms"].is_number(), bHas = b["latency_ms"].is_number();
        if (aHas != bHas)
            return aHas;
        return aHas && a["latency_ms"].get<double>() < b["latency_ms"].get<double>();
    });
}

class XScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::string> missing =
            missingPrograms({"Xvfb", "xdotool", "squid", "tinyproxy", "danted", "microsocks"});
        if (!missing.empty())
            SKIP_OR_FAIL_FOR_MISSING_PROGRAMS(missing);
        m_folder = std::make_unique<TempFolder>("sievegate-x-scenario");
        m_display = std::make_unique<XvfbDisplay>(m_folder->path());
        m_window = std::make_unique<WindowDriver>(m_folder->path(), m_display->name());
    }

    void TearDown() override {
        // What the screen showed, for the one who looks into the failure.
        const fs::path shot = fs::current_path() / "x-scenario-failure.png";
        if (HasFailure() && m_window && m_window->screenshot(shot))
            std::cerr << "The screen at the failure: " << shot << '\n';
        m_window.reset();
    }

    std::unique_ptr<TempFolder> m_folder;
    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<WindowDriver> m_window;
};

TEST_F(XScenarioTest, ChecksSortsFiltersExportsAndChecksTheFailedRowsAgain) {
    // Squid passes the client's address on (transparent), tinyproxy says it is a
    // proxy (anonymous), dante and microsocks say nothing (elite). Each connects
    // out from a loopback address of its own, which the judge reports back.
    const TempFolder& folder = *m_folder;
    LoggingJudge judge(folder, SIEVEGATE_JUDGE_PROGRAM);
    SquidProxy squid(folder, "squid", {}, {}, ProxyFace{"127.0.0.2", true});
    TinyproxyServer tinyproxy(folder, "tinyproxy", ProxyFace{"127.0.0.3", true});
    DanteServer dante(folder, "dante", ProxyFace{"127.0.0.4", false});
    MicrosocksServer microsocks(folder, "microsocks", {}, {}, ProxyFace{"127.0.0.5", false});
    // Stopped (SIGSTOP) through the first run, so its row fails with a
    // time-out, and running again before "Check Failed": its row then works.
    // It keeps its port all along.
    MicrosocksServer sleeper(folder, "sleeper", {}, {}, ProxyFace{"127.0.0.6", false});
    ASSERT_EQ(::kill(sleeper.pid(), SIGSTOP), 0);
    struct Wake {
        int pid;
        ~Wake() { ::kill(pid, SIGCONT); }
    } wakeAtEnd{sleeper.pid()};

    TestDatabase countryRanges;
    countryRanges.layout = CountryLayout::Flat;
    countryRanges.networks = {{"127.0.0.2/32", "DE"},
                              {"127.0.0.3/32", "FR"},
                              {"127.0.0.4/31", "NL"},
                              {"127.0.0.6/32", "SE"}};
    const fs::path countries = writeTestDatabase(folder.path() / "countries.mmdb", countryRanges);

    const auto at = [](const char* scheme, std::uint16_t port) {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
    };
    const std::string squidRow = at("http", squid.port()), tinyRow = at("http", tinyproxy.port()),
                      danteRow = at("socks5", dante.port()),
                      microRow = at("socks5", microsocks.port()),
                      sleeperRow = at("socks5", sleeper.port());
    // Nothing listens on ports 1 and 9 of loopback. The dead rows come first,
    // so that rows sorted by latency differ from the list's own order.
    const std::vector<std::string> deadRows = {"http://127.0.0.1:1", "socks5://127.0.0.1:9"};
    const std::string list = deadRows[0] + "\n" + deadRows[1] + "\n" + sleeperRow + "\n" +
                             squidRow + "\n" + tinyRow + "\n" + danteRow + "\n" + microRow + "\n";
    const fs::path listFile = folder.write("proxies.txt", list);

    // Time-outs long enough for a loaded machine: only the stopped proxy meets one.
    const std::string settings = "[Settings]\r\n"
                                 "ConnectionTimeout=10000\r\n"
                                 "ResponseTimeout=10000\r\n"
                                 "TestURL=http://127.0.0.1:" +
                                 std::to_string(judge.port()) +
                                 "/\r\n"
                                 "DefaultProtocol=http\r\n"
                                 "MultiThread=ON\r\n"
                                 "ParallelChecks=8\r\n"
                                 "GeoDatabase=" +
                                 countries.string() + "\r\n";
    // At the size it opens at: the window grows for the columns of facts.
    m_window->start(SIEVEGATE_WINDOW_PROGRAM, settings, 0, 0);

    // 1. The list, through File, "Load..." (the menu opens on its first item,
    // "Clear", then "Add...", "Load..."). The first export shows it loaded.
    m_window->chooseFile({"alt+f", "Home", "Down", "Down", "Return"}, "Open", listFile);
    std::vector<json> rows = m_window->exportUntil(
        [](const std::vector<json>& r) { return r.size() == 7; }, "loaded", 120s);
    ASSERT_EQ(rows.size(), 7u) << "the list did not load";
    for (const json& row : rows)
        EXPECT_EQ(row["status"], "Not Checked") << row.dump();
    ASSERT_EQ(judge.requests(), 0);

    // 2. A click on "Start", the sixth button of the panel under the menu bar:
    // 3 pixels of margin, buttons of 85 pixels 3 apart, the panel 38 high.
    m_window->clickAt(3 + 5 * 88 + 42, m_window->menuBarHeight() + 19);
    ASSERT_TRUE(waitUntil([&] { return judge.requests() > 0; }, 120s))
        << "no request reached the judge: the click on \"Start\" started no run";
    // Until every row has its result.
    rows = m_window->exportUntil(
        [](const std::vector<json>& r) {
            return std::none_of(r.begin(), r.end(),
                                [](const json& row) { return row["status"] == "Not Checked"; });
        },
        "checked", 300s);
    std::map<std::string, json> firstRun;
    for (const json& row : rows)
        firstRun[row["entry"].get<std::string>()] = row;
    ASSERT_EQ(firstRun.size(), 7u);
    struct Expected {
        std::string row, exit, anonymity, country;
    };
    const std::vector<Expected> working = {{squidRow, "127.0.0.2", "transparent", "DE"},
                                           {tinyRow, "127.0.0.3", "anonymous", "FR"},
                                           {danteRow, "127.0.0.4", "elite", "NL"},
                                           {microRow, "127.0.0.5", "elite", "NL"}};
    for (const Expected& e : working) {
        const json& row = firstRun[e.row];
        EXPECT_EQ(row["status"], "Success") << row.dump();
        EXPECT_TRUE(row["latency_ms"].is_number()) << row.dump();
        EXPECT_EQ(row["exit_address"], e.exit) << row.dump();
        EXPECT_EQ(row["anonymity"], e.anonymity) << row.dump();
        EXPECT_EQ(row["country"], e.country) << row.dump();
    }
    for (const std::string& failed : {deadRows[0], deadRows[1], sleeperRow}) {
        EXPECT_EQ(firstRun[failed]["status"], "Failed") << firstRun[failed].dump();
        EXPECT_TRUE(firstRun[failed]["latency_ms"].is_null()) << firstRun[failed].dump();
    }
    // Every column in view on the 1280 pixels wide screen: columns of 323,
    // 140, 200, 70, 110, 85 and 60 pixels, the list's frame and margins.
    const XdoTool::Geometry grown = m_window->geometry();
    EXPECT_GE(grown.width, 323 + 140 + 200 + 70 + 110 + 85 + 60 + 2 + 2 * 3);
    EXPECT_LE(grown.x + grown.width, 1280);
    // Not sorted yet: the rows as listed.
    EXPECT_EQ(entriesOf(rows), std::vector<std::string>({deadRows[0], deadRows[1], sleeperRow,
                                                         squidRow, tinyRow, danteRow, microRow}));
    if (HasFailure())
        return;

    // 3. A click on the "Latency" caption: the fourth column, after columns of
    // 323, 140 and 200 pixels, in the list's header right under the button
    // panel (38 pixels). The dead rows listed first go last.
    m_window->clickAt(3 + 1 + 323 + 140 + 200 + 35, m_window->menuBarHeight() + 38 + 9);
    rows = m_window->exportUntil(
        [](const std::vector<json>& r) { return r.size() == 7 && inLatencyOrder(r); }, "sorted",
        120s);
    EXPECT_TRUE(rows.size() == 7 && inLatencyOrder(rows)) << "not sorted by latency";

    // 4. Elite rows only: Ctrl+F opens the filter bar, Alt+N reaches its
    // anonymity box, End picks its last item, "Elite". The export has exactly the two elite rows,
    // by latency, each with the facts the run found.
    m_window->press({"ctrl+f", "alt+n", "End"});
    rows = m_window->exportUntil([](const std::vector<json>& r) { return r.size() <= 2; }, "elite",
                                 120s);
    ASSERT_EQ(rows.size(), 2u) << json(rows).dump();
    std::vector<std::string> elite = entriesOf(rows);
    std::sort(elite.begin(), elite.end());
    std::vector<std::string> expectedElite = {danteRow, microRow};
    std::sort(expectedElite.begin(), expectedElite.end());
    EXPECT_EQ(elite, expectedElite);
    EXPECT_TRUE(inLatencyOrder(rows));
    for (const json& row : rows) {
        EXPECT_EQ(row["anonymity"], "elite");
        EXPECT_EQ(row, firstRun[row["entry"].get<std::string>()]);
    }

    // 5. "Check Failed" through Alt+L, F, with every row shown again ("Any").
    // It checks the failed rows again and leaves the working ones alone: their
    // proxies bring the judge no new request and their rows keep their facts
    // to the microsecond, while the proxy that slept through the first run is
    // awake now and its row comes to work.
    m_window->press({"alt+n", "Home"});
    rows = m_window->exportUntil([](const std::vector<json>& r) { return r.size() == 7; }, "all",
                                 120s);
    ASSERT_EQ(rows.size(), 7u);
    ASSERT_EQ(::kill(sleeper.pid(), SIGCONT), 0);
    std::map<std::string, int> before = judge.requestsByAddress();
    const int sleeperBefore = judge.requestsFrom("127.0.0.6");
    m_window->press({"alt+l", "f"});
    // Until the woken row works and has its place in the order.
    rows = m_window->exportUntil(
        [&](const std::vector<json>& r) {
            return inLatencyOrder(r) && std::any_of(r.begin(), r.end(), [&](const json& row) {
                       return row["entry"] == sleeperRow && row["status"] == "Success";
                   });
        },
        "rechecked", 300s);
    ASSERT_EQ(rows.size(), 7u);
    for (const Expected& e : working)
        EXPECT_EQ(judge.requestsFrom(e.exit), before[e.exit]) << e.row << " was checked again";
    EXPECT_EQ(sleeperBefore, 0);
    EXPECT_GE(judge.requestsFrom("127.0.0.6"), 1);
    for (const json& row : rows) {
        const std::string entry = row["entry"].get<std::string>();
        if (entry == sleeperRow) {
            EXPECT_EQ(row["status"], "Success") << row.dump();
            EXPECT_EQ(row["exit_address"], "127.0.0.6");
            EXPECT_EQ(row["anonymity"], "elite");
            EXPECT_EQ(row["country"], "SE");
        } else if (firstRun[entry]["status"] == "Success") {
            EXPECT_EQ(row, firstRun[entry]);
        } else {
            EXPECT_EQ(row["status"], "Failed") << row.dump();
        }
    }
    // The dead rows, last.
    EXPECT_EQ(rows[5]["status"], "Failed");
    EXPECT_EQ(rows[6]["status"], "Failed");
}

TEST_F(XScenarioTest, OpensTheListsNamedAndStartsAgainAsItWasLeft) {
    // Two lines: four rows for the line without a scheme, one for the other.
    const fs::path list = m_folder->write("list.txt", "192.0.2.1:8080\nhttp://192.0.2.2:3128\n");
    const std::string settings = "[Settings]\r\nTestURL=http://127.0.0.1:9/\r\n";
    m_window->start(SIEVEGATE_WINDOW_PROGRAM, settings, 900, 600, {list.string()});
    std::vector<json> rows = m_window->exportUntil(
        [](const std::vector<json>& r) { return r.size() == 5; }, "named", 120s);
    ASSERT_EQ(rows.size(), 5u) << "the list named at the start did not load";
    EXPECT_EQ(rows.back()["entry"], "http://192.0.2.2:3128");

    m_window->exitProgram();
    const fs::path folder = m_window->programFolder();
    EXPECT_TRUE(fs::exists(folder / "window-state.json"));
    // The window's state goes into a file of its own: settings.ini is as it was.
    std::ifstream in(folder / "settings.ini", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), settings);

    // Started again without a list: where and as large as it was left, and
    // with an empty list.
    m_window->start(SIEVEGATE_WINDOW_PROGRAM, settings, -1, -1);
    const XdoTool::Geometry again = m_window->geometry();
    EXPECT_EQ(again.x, 0);
    EXPECT_EQ(again.y, 0);
    EXPECT_EQ(again.width, 900);
    EXPECT_EQ(again.height, 600);
    EXPECT_TRUE(m_window->exportShownRows("again").empty());
}

} // namespace
