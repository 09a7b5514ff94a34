// sievegate-pool as a user runs it: real nginx (the test page and the source
// lists) and microsocks on loopback, each command a process of its own.
#include "engine/pool/poolstore.h"
#include "tests/cli/programrun.h"
#include "tests/support/realservers/microsocksserver.h"
#include "tests/support/realservers/nginxorigin.h"
#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realservers/testcertificates.h"
#include "tests/support/realserversuite.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

using namespace sievegate::testsupport;
namespace fs = std::filesystem;

const std::string poolProgram = SIEVEGATE_POOL_PROGRAM;
const std::string checkProgram = SIEVEGATE_CHECK_PROGRAM;

// The order of the members matters: the folder is made first because the others are built with it,
// and it goes last, after the servers that use it have gone.
struct PoolServers {
    static std::vector<std::string> programs() { return {"nginx", "microsocks"}; }
    TempFolder folder{"sievegate-pool-test"};
    TestCertificates certificates{folder};
    NginxOrigin origin{folder, certificates};
    MicrosocksServer socks{folder, "socks"};
};

// A newline at the end adds no empty line: "a\nb\n" gives two lines and an empty text none, so the
// size is the number of lines printed.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The servers come from the suite through sServers, while each test gets a work folder and a pool
// path of its own, so no test sees proxies or sources that another one added.
class PoolCommandTest : public RealServerSuite<PoolServers> {
protected:
    void SetUp() override {
        RealServerSuite::SetUp();
        // Without the servers there is nothing to test against, and neither folder nor pool path
        // is set.
        if (!serversAreUp())
            return;
        m_work = makeTestFolder();
        // Only a path: the first command of a test that uses the pool finds no file there.
        m_pool = (m_work / "pool.db").string();
    }

    std::string originUrl() const {
        return "http://127.0.0.1:" + std::to_string(sServers->origin.httpPort()) + "/";
    }
    std::string working() const {
        return "socks5://127.0.0.1:" + std::to_string(sServers->socks.port());
    }
    // The working proxy as --format list writes it, for curl -x.
    std::string workingLine() const {
        return "socks5h://127.0.0.1:" + std::to_string(sServers->socks.port()) + "\n";
    }
    // A list that nginx serves, at the address returned.
    std::string serveList(const std::string& name, const std::string& text) const {
        // Writing a name again replaces the list at the same address, which the test of --every
        // relies on.
        sServers->folder.write("nginx/www/lists/" + name, text);
        return originUrl() + "lists/" + name;
    }

    struct Result {
        int status;
        std::string out;
        std::string err;
    };
    // Runs one command to its end. Each gets a new folder, run-1, run-2 and so on, so that the
    // output of one never mixes with that of another, even while a process started elsewhere in
    // the test is still running.
    Result run(const std::string& program, std::vector<std::string> args,
               const std::string& input = {}) {
        const fs::path folder = m_work / ("run-" + std::to_string(++m_runs));
        fs::create_directories(folder);
        ProgramRun process(program, args, folder, input);
        const int status = process.wait();
        return {status, process.standardOutput(), process.standardError()};
    }
    Result pool(std::vector<std::string> args, const std::string& input = {}) {
        return run(poolProgram, std::move(args), input);
    }
    // Adds the nginx page as the test address and short time-outs after the arguments given, so
    // every check stays on loopback.
    std::vector<std::string> checkArgs(std::vector<std::string> args) const {
        args.insert(args.end(), {"--test-url", originUrl(), "--connect-timeout", "2000",
                                 "--read-timeout", "5000"});
        return args;
    }

    fs::path m_work;
    std::string m_pool;
    int m_runs = 0;
};

TEST_F(PoolCommandTest, RemembersEveryCheckAndListsByRecord) {
    const std::string dead = "http://127.0.0.1:1";
    // The working proxy is given twice on standard input, yet the checks below count "2 of 2": a
    // duplicate makes no second entry.
    ASSERT_EQ(pool({"add", m_pool, "-"}, working() + "\n" + dead + "\n" + working() + "\n").status,
              0);
    // Two rounds, so that the records have something to count: the working proxy gets "2/2" and
    // "++", the dead one "0/2" and two failures in a row.
    for (int cycle = 0; cycle < 2; ++cycle) {
        const Result check = pool(checkArgs({"check", m_pool}));
        ASSERT_EQ(check.status, 0) << check.err;
        EXPECT_NE(check.err.find("2 of 2 checked: 1 working, 1 failed"), std::string::npos)
            << check.err;
    }
    EXPECT_EQ(pool({"list", m_pool, "--working-only", "--format", "list"}).out, workingLine());

    std::map<std::string, nlohmann::json> byEntry;
    for (const std::string& line : linesOf(pool({"list", m_pool, "--format", "jsonl"}).out)) {
        const auto json = nlohmann::json::parse(line);
        // Keyed by entry, so these checks don't depend on the order of the listing.
        byEntry[json["entry"]] = json;
    }
    ASSERT_EQ(byEntry.size(), 2u);
    const auto& good = byEntry.at(working());
    EXPECT_EQ(good["status"], "Success");
    EXPECT_EQ(good["checks"], 2);
    EXPECT_EQ(good["uptime"], "2/2");
    EXPECT_EQ(good["recent"], "++");
    EXPECT_TRUE(good["latency_ms"].is_number());
    EXPECT_TRUE(good["last_working"].is_string());
    const auto& bad = byEntry.at(dead);
    // 10061 is the Windows number of a refused connection, expected here as literal text and not
    // as the system's own errno.
    EXPECT_EQ(bad["error"], "Socket Error # 10061 Connection refused.");
    EXPECT_EQ(bad["failures_in_row"], 2);
    EXPECT_EQ(bad["uptime"], "0/2");
    // Stays null until a check succeeds for the first time.
    EXPECT_TRUE(bad["last_working"].is_null());

    struct Case {
        std::vector<std::string> filter;
        std::vector<std::string> listed;
    };
    // The dead proxy has an uptime of 0/2, so a minimum of 0 keeps it and 0.5 drops it. It never
    // worked and has no latency, so --seen-within and --max-latency leave it out, however generous
    // the limit.
    for (const Case& c : {Case{{}, {dead, working()}}, Case{{"--min-uptime", "0.5"}, {working()}},
                          Case{{"--min-uptime", "0"}, {dead, working()}},
                          Case{{"--seen-within", "1h"}, {working()}},
                          Case{{"--max-latency", "60000"}, {working()}}}) {
        std::vector<std::string> args{"list", m_pool, "--format", "csv"};
        args.insert(args.end(), c.filter.begin(), c.filter.end());
        std::vector<std::string> listed;
        for (const std::string& line : linesOf(pool(args).out))
            listed.push_back(line.substr(0, line.find(',')));
        // Compared in order: the dead proxy comes first although it was added second. The CSV has
        // no header line, or that would show up as one more entry.
        EXPECT_EQ(listed, c.listed) << ::testing::PrintToString(c.filter);
    }

    // Nothing is due right after a check; the dead proxy dropped at its third
    // failure in a row.
    EXPECT_NE(pool(checkArgs({"check", m_pool, "--due"})).err.find("nothing is due"),
              std::string::npos);
    // The two rounds above left two failures in a row and the --due run checked nothing, so this
    // check brings the third and reaches the limit.
    const Result drop = pool(checkArgs({"check", m_pool, "--drop-after", "3"}));
    EXPECT_NE(drop.err.find("1 removed"), std::string::npos) << drop.err;
    EXPECT_EQ(linesOf(pool({"list", m_pool}).out).size(), 1u);
}

TEST_F(PoolCommandTest, SourcesAreRememberedAndJudgedByWhatTheyYield) {
    // One proxy of this list works and one doesn't, so its share below is 1 of 2, or 50.0 %.
    const std::string good = serveList("good.txt", working() + "\nhttp://127.0.0.1:1\n");
    // Port 1 is in the list above too. Sources are fetched in the order given, so only port 2 is
    // new here: 2 fetched, 1 new, 2 in the pool.
    const std::string dead = serveList("dead.txt", "http://127.0.0.1:2\nhttp://127.0.0.1:1\n");
    const std::string missing = originUrl() + "lists/none.txt";
    // The source that fails sets the exit code, but the other two are still taken in, as the table
    // below shows.
    const Result add = pool({"add", m_pool, good, dead, missing});
    EXPECT_EQ(add.status, 2) << "a source that can't be fetched is an error";
    EXPECT_NE(add.err.find("none.txt"), std::string::npos) << add.err;
    ASSERT_EQ(pool(checkArgs({"check", m_pool})).status, 0);

    const std::vector<std::string> table = linesOf(pool({"sources", m_pool}).out);
    // A header line and one line for each of the three sources.
    ASSERT_EQ(table.size(), 4u) << pool({"sources", m_pool}).out;
    // Splits at white space, so the checks don't depend on column widths. The percent sign stands
    // apart from its number and counts as a word.
    const auto columns = [](const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        return words;
    };
    // fetched, new, in pool, working, ever, ever share, source
    EXPECT_EQ(columns(table[1]),
              (std::vector<std::string>{"2", "2", "2", "1", "1", "50.0", "%", good}));
    EXPECT_EQ(columns(table[2]),
              (std::vector<std::string>{"2", "1", "2", "0", "0", "0.0", "%", dead}));
    // The source that couldn't be fetched is remembered as well, with its failure noted on its
    // line.
    EXPECT_NE(table[3].find("(last fetch: "), std::string::npos) << table[3];
}

TEST_F(PoolCommandTest, CheckRunsAndResultsFromElsewhereAreRecorded) {
    const std::string list = working() + "\nhttp://127.0.0.1:1\n";
    // Takes the proxies from standard input and puts the results in two places: the pool, and
    // standard output for the recording below.
    const Result check =
        run(checkProgram, checkArgs({"--pool", m_pool, "--format", "jsonl", "-"}), list);
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(pool({"list", m_pool, "--working-only", "--format", "list"}).out, workingLine());

    // Another host's results, as sievegate-check --format jsonl wrote them.
    const std::string results = (m_work / "results.jsonl").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next command reads it. The added line has to be counted as skipped without failing the
    // command.
    std::ofstream(results) << check.out << "not json\n";
    const Result record = pool({"record", m_pool, results});
    ASSERT_EQ(record.status, 0) << record.err;
    EXPECT_NE(record.err.find("2 results recorded"), std::string::npos) << record.err;
    EXPECT_NE(record.err.find("1 lines skipped"), std::string::npos) << record.err;
    const auto line = nlohmann::json::parse(
        linesOf(pool({"list", m_pool, "--working-only", "--format", "jsonl"}).out).at(0));
    // One check from the run with --pool and one from the recorded file.
    EXPECT_EQ(line["checks"], 2);

    // A pool that can't be opened stops the check before it starts.
    const Result broken = run(checkProgram, checkArgs({"--pool", m_work.string(), "-"}), list);
    // The path given is the work folder itself, and a directory can't be opened as a database
    // file.
    EXPECT_EQ(broken.status, 2);
    EXPECT_NE(broken.err.find("Cannot open the pool"), std::string::npos) << broken.err;
}

TEST_F(PoolCommandTest, EveryCycleFetchesTheSourcesAndASecondCheckerIsTurnedAway) {
    // The source names a dead proxy when added, and the working one by the
    // time the checker fetches it again.
    ASSERT_EQ(pool({"add", m_pool, serveList("every.txt", "http://127.0.0.1:1\n")}).status, 0);
    // Replaced before the checker starts, so the working proxy can only reach the pool if the
    // checker fetches the source itself.
    serveList("every.txt", working() + "\n");
    const fs::path folder = m_work / "every";
    fs::create_directories(folder);
    ProgramRun every(poolProgram, checkArgs({"check", m_pool, "--every", "1h"}), folder);
    // The first cycle is over once its check of the fetched proxy is in the pool.
    for (int i = 0; i < 600; ++i) {
        // Listing has to work while the checker holds the pool. The loop gives up after 600 tries,
        // at least 30 seconds.
        if (pool({"list", m_pool, "--working-only", "--format", "list"}).out == workingLine())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const Result second = pool(checkArgs({"check", m_pool}));
    // With an hour between cycles the checker is still alive here, and it keeps others out between
    // its checks too. A busy pool has its own exit code, 3, apart from the 2 for errors.
    EXPECT_EQ(second.status, 3);
    EXPECT_NE(second.err.find("is busy: process " + std::to_string(every.pid())), std::string::npos)
        << second.err;
    every.signal(SIGTERM);
    // The signal has to end the program with 0 at once, not after the hour is over.
    EXPECT_EQ(every.wait(), 0) << every.standardError();
    EXPECT_EQ(pool(checkArgs({"check", m_pool})).status, 0) << "the lock went with the process";
}

} // namespace
