// What sievegate-check learns about working proxies: real squid, tinyproxy,
// dante and microsocks connecting out from loopback addresses of their own, so
// that the judge sees another address than the checker's; nginx as a CGI-style
// judge and sievegate-judge; a small country database of loopback ranges.
#include "engine/platform/fileio.h"
#include "tests/cli/programrun.h"
#include "tests/support/countrydatabases.h"
#include "tests/support/realservers/danteserver.h"
#include "tests/support/realservers/judgeprocess.h"
#include "tests/support/realservers/microsocksserver.h"
#include "tests/support/realservers/nginxorigin.h"
#include "tests/support/realservers/squidproxy.h"
#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realservers/testcertificates.h"
#include "tests/support/realservers/tinyproxyserver.h"
#include "tests/support/realserversuite.h"
#include "tests/support/scriptedpeer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace sievegate::testsupport;
namespace fs = std::filesystem;
using nlohmann::json;

const std::string program = SIEVEGATE_CHECK_PROGRAM;

struct CheckJudgingServers {
    static std::vector<std::string> programs() {
        return {"nginx", "squid", "tinyproxy", "danted", "microsocks"};
    }
    TempFolder folder{"sievegate-judging-test"};
    TestCertificates certificates{folder};
    NginxOrigin origin{folder, certificates};
    JudgeProcess judge{folder, SIEVEGATE_JUDGE_PROGRAM};
    // Adds Via and X-Forwarded-For with the client's address.
    SquidProxy squid{folder, "squid", {}, {}, ProxyFace{"127.0.0.2", true}};
    // Adds Via only.
    TinyproxyServer tinyproxy{folder, "tinyproxy", ProxyFace{"127.0.0.3", true}};
    // A SOCKS server relays bytes and adds no HTTP headers, so a judge sees no trace of a proxy
    // behind this one or the next.
    DanteServer dante{folder, "dante", ProxyFace{"127.0.0.4", false}};
    MicrosocksServer microsocks{folder, "microsocks", {}, {}, ProxyFace{"127.0.0.5", false}};
};

class CheckJudgingTest : public RealServerSuite<CheckJudgingServers> {
protected:
    void SetUp() override {
        RealServerSuite::SetUp();
        if (serversAreUp())
            m_work = makeTestFolder();
    }

    // The two judges: nginx with a page of CGI variables, and our own.
    static std::vector<std::string> judgeUrls() {
        // The judge path is joined straight to the port, so it has to begin with a slash.
        return {"http://127.0.0.1:" + std::to_string(sServers->origin.httpPort()) +
                    std::string(OriginPages::judgePath),
                "http://127.0.0.1:" + std::to_string(sServers->judge.port()) + "/"};
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(m_work / name, std::ios::binary) << text;
        return (m_work / name).string();
    }

    // The proxies of the fixture as list lines, by what they are.
    static std::map<std::string, std::string> proxies() {
        // The values serve twice: as lines of the input list and as keys to find the JSON row of a
        // proxy again. The map sorts by name, so a list built by walking it runs dante,
        // microsocks, squid, tinyproxy.
        return {
            {"squid", "http://127.0.0.1:" + std::to_string(sServers->squid.port())},
            {"tinyproxy", "http://127.0.0.1:" + std::to_string(sServers->tinyproxy.port())},
            {"dante", "socks5://127.0.0.1:" + std::to_string(sServers->dante.port())},
            {"microsocks", "socks5://127.0.0.1:" + std::to_string(sServers->microsocks.port())},
        };
    }

    // Runs the program and returns its JSON lines by entry.
    std::map<std::string, json> checkAsJsonLines(std::vector<std::string> args,
                                                 const std::string& input) {
        // The arguments are taken by value, so the caller's list is not changed. Each call
        // overwrites list.txt, which is fine because the program of the call before has already
        // ended.
        args.insert(args.end(), {"--format", "jsonl", write("list.txt", input)});
        ProgramRun run(program, args, m_work);
        // ASSERT macros return without a value and cannot be used in a function that returns one,
        // so a bad status is recorded here and the rows are still read.
        EXPECT_EQ(run.wait(), 0) << run.standardError();
        std::map<std::string, json> rows;
        const std::string out = run.standardOutput();
        for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos;
             at = end + 1) {
            json row = json::parse(out.substr(at, end - at));
            // Rows are keyed by entry, so a list with the same entry twice would leave only the
            // later row. Callers pass distinct entries and compare the size of the map where the
            // number of rows matters.
            rows[row["entry"].get<std::string>()] = row;
        }
        return rows;
    }

    fs::path m_work;
};

TEST_F(CheckJudgingTest, GradesEveryKindOfProxyThroughAJudge) {
    const fs::path countries = writeTestDatabase(
        m_work / "countries.mmdb",
        {CountryLayout::Flat,
         {{"127.0.0.2/32", "DE"}, {"127.0.0.3/32", "FR"}, {"127.0.0.4/31", "NL"}}});
    const auto list = proxies();
    std::string input;
    for (const auto& [name, line] : list)
        input += line + "\n";
    // A fifth entry that refuses connections, to show what a failed row looks like beside the
    // graded ones.
    input += "http://127.0.0.1:1\n";

    for (const std::string& judgeUrl : judgeUrls()) {
        SCOPED_TRACE(judgeUrl);
        auto rows =
            checkAsJsonLines({"--test-url", judgeUrl, "--geo-db", countries.string()}, input);
        // Checked before any lookup, because operator[] on the map would quietly add an empty row
        // for an entry that is not there.
        ASSERT_EQ(rows.size(), 5u);
        struct Expected {
            std::string proxy, exit, anonymity, country;
            std::vector<std::string> headers;
        };
        // The grade follows from what reaches the judge. Squid passes on the client's address and
        // is transparent, tinyproxy only shows that a proxy is there and is anonymous, and the
        // SOCKS servers show nothing and are elite. Squid adds Via as well, but only the header
        // that gives the address away is expected in its list.
        const std::vector<Expected> expected = {
            {"squid", "127.0.0.2", "transparent", "DE", {"X-Forwarded-For"}},
            {"tinyproxy", "127.0.0.3", "anonymous", "FR", {"Via"}},
            {"dante", "127.0.0.4", "elite", "NL", {}},
            {"microsocks", "127.0.0.5", "elite", "NL", {}},
        };
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.proxy);
            const json& row = rows[list.at(e.proxy)];
            EXPECT_EQ(row["status"], "Success") << row.dump();
            EXPECT_EQ(row["exit_address"], e.exit);
            EXPECT_EQ(row["anonymity"], e.anonymity);
            // An empty vector turns into an empty JSON array, so an elite proxy must report [] and
            // not null.
            EXPECT_EQ(row["anonymity_headers"], json(e.headers));
            EXPECT_EQ(row["country"], e.country);
            EXPECT_EQ(row["country_source"], "exit");
            // Each step comes after the one before it.
            ASSERT_TRUE(row["connect_ms"].is_number());
            EXPECT_LE(row["connect_ms"].get<double>(), row["tunnel_ms"].get<double>());
            EXPECT_LE(row["tunnel_ms"].get<double>(), row["first_byte_ms"].get<double>());
            EXPECT_LE(row["first_byte_ms"].get<double>(), row["total_ms"].get<double>());
            // The latency reported is the time to the first byte, not the connect time or the
            // total.
            EXPECT_EQ(row["latency_ms"], row["first_byte_ms"]);
        }
        const json& dead = rows["http://127.0.0.1:1"];
        EXPECT_EQ(dead["status"], "Failed");
        EXPECT_TRUE(dead["anonymity"].is_null());

        // The filters pick from the same facts.
        ProgramRun elite(program,
                         {"--test-url", judgeUrl, "--geo-db", countries.string(), "--anonymity",
                          "elite", "--country", "nl", "--format", "list",
                          write("again.txt", input)},
                         m_work);
        ASSERT_EQ(elite.wait(), 0) << elite.standardError();
        // Only the two SOCKS servers are both elite and in NL. They come out in list order, dante
        // first, and the list format writes socks5h where the input had socks5. The filter was
        // given as "nl" and still matches NL.
        EXPECT_EQ(elite.standardOutput(),
                  "socks5h://127.0.0.1:" + std::to_string(sServers->dante.port()) +
                      "\nsocks5h://127.0.0.1:" + std::to_string(sServers->microsocks.port()) +
                      "\n");
    }
}

TEST_F(CheckJudgingTest, WithoutTheUsersOwnAddressNothingIsGraded) {
    // A judge that answers through proxies only: the direct fetch of it fails,
    // and a proxy that passes the user's address on is still not "transparent".
    ScriptedPeer judge([](PeerConnection& connection) {
        const std::string request = connection.readUntil("\r\n\r\n");
        // Squid adds Via to what it forwards, so a request without it is the checker's own direct
        // fetch. Resetting that connection keeps the checker from learning its own address.
        if (request.find("Via:") == std::string::npos) {
            connection.reset();
            return;
        }
        const std::string page = "REMOTE_ADDR = 127.0.0.2\nHTTP_X_FORWARDED_FOR = 127.0.0.1\n";
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) +
                        "\r\nConnection: close\r\n\r\n" + page);
        connection.close();
    });
    const std::string squid = proxies().at("squid");
    auto rows = checkAsJsonLines({"--test-url", "http://127.0.0.1:" + judge.portText() + "/"},
                                 squid + "\n");
    ASSERT_EQ(rows.size(), 1u);
    // The failed direct fetch costs only the grade: the row still succeeds and still has its exit
    // address.
    EXPECT_EQ(rows[squid]["status"], "Success");
    EXPECT_EQ(rows[squid]["exit_address"], "127.0.0.2");
    EXPECT_EQ(rows[squid]["anonymity"], "unknown");
}

TEST_F(CheckJudgingTest, ExpectedTextAndLatencyOfAProxyThatAnswersItself) {
    // An HTTP "proxy" that waits a known time and then answers every request
    // with a page of its own.
    constexpr auto wait = std::chrono::milliseconds(300);
    ScriptedPeer portal([wait](PeerConnection& connection) {
        connection.readUntil("\r\n\r\n");
        // The sleep comes before any byte of the answer is sent, so the whole wait falls between
        // the tunnel and the first byte.
        std::this_thread::sleep_for(wait);
        const std::string page = "<html>Welcome to the portal</html>";
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) +
                        "\r\nConnection: close\r\n\r\n" + page);
        connection.close();
    });
    const std::string fake = "http://127.0.0.1:" + portal.portText();
    const std::string squid = proxies().at("squid");
    const std::string origin =
        "http://127.0.0.1:" + std::to_string(sServers->origin.httpPort()) + "/";

    // Without --expect any good answer counts, so the portal's own page passes as a success
    // although the origin was never reached.
    auto rows = checkAsJsonLines({"--test-url", origin}, fake + "\n" + squid + "\n");
    EXPECT_EQ(rows[fake]["status"], "Success");
    // The first byte came no sooner than the proxy's wait.
    EXPECT_GE(rows[fake]["latency_ms"].get<double>(), 300.0);
    EXPECT_GE(rows[fake]["first_byte_ms"].get<double>(), rows[fake]["tunnel_ms"].get<double>());

    // The same two proxies again, now with text that the origin's page contains and the portal's
    // page does not. Squid is the control: its success shows that the option does not fail a proxy
    // that delivers the real page.
    rows = checkAsJsonLines({"--test-url", origin, "--expect", "It works."},
                            fake + "\n" + squid + "\n");
    EXPECT_EQ(rows[fake]["status"], "Failed");
    EXPECT_EQ(rows[fake]["error"], "Expected text not found.");
    EXPECT_EQ(rows[squid]["status"], "Success");
}

} // namespace
