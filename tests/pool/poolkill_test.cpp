// A recorder killed at random points leaves a pool that opens, with every
// committed batch whole.
#include "engine/pool/poolstore.h"
#include "tests/cli/programrun.h"
#include "tests/support/realservers/tempfolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <fstream>
#include <random>
#include <thread>

namespace {

using namespace sievegate;
using namespace sievegate::testsupport;
namespace fs = std::filesystem;

// Joins the rows the check returns, so a sound database gives exactly "ok" and a damaged one a
// list of problems. If the file can't be opened, no row arrives and the empty string differs from
// "ok" too.
std::string integrityOf(const std::string& file) {
    sqlite3* database = nullptr;
    // Read-write access lets SQLite recover what a killed writer left unfinished. Without the
    // create flag a missing pool is an error, not a new empty database that would pass the check.
    sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr);
    std::string result;
    sqlite3_exec(
        database, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0] ? values[0] : "";
            return 0;
        },
        &result, nullptr);
    sqlite3_close(database);
    return result;
}

TEST(PoolKillTest, AKilledRecorderLeavesEveryCommittedBatchWhole) {
    TempFolder folder("sievegate-pool-kill");
    constexpr int proxies = 60000;
    // Proxies on even ports work, the others fail: every record must say so
    // for each of its checks, however many of them were recorded.
    std::string results;
    for (int i = 0; i < proxies; ++i) {
        // Even numbers get port 1000 and odd ones 1001, so the check below can tell from the port
        // alone what a record must hold: i = 257 ends in 1.1, has port 1001 and fails.
        const bool works = i % 2 == 0;
        results += R"({"entry":"http://10.)" + std::to_string(i / 65536) + "." +
                   std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + ":" +
                   std::to_string(1000 + i % 2) + R"(","status":")" +
                   (works ? "Success" : "Failed") + R"(","error":")" +
                   (works ? "" : "Socket Error # 10061 Connection refused.") +
                   R"(","latency_ms":12.5})" + "\n";
    }
    const std::string resultsFile = folder.write("results.jsonl", results).string();
    const std::string pool = (folder.path() / "pool.db").string();
    // The kills fall anywhere within the time a whole recording takes.
    const auto start = std::chrono::steady_clock::now();
    {
        // This run isn't killed: it gives each proxy its first check, which the size and the lower
        // bound below rely on.
        ProgramRun first(SIEVEGATE_POOL_PROGRAM, {"record", pool, resultsFile}, folder.path());
        ASSERT_EQ(first.wait(), 0) << first.standardError();
    }
    const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);

    std::mt19937 random(std::random_device{}());
    // The extra millisecond keeps the range valid even if the measured time rounds down to 0.
    std::uniform_int_distribution<int> delay(1, static_cast<int>(whole.count()) + 1);
    for (int round = 0; round < 6; ++round) {
        const int milliseconds = delay(random);
        SCOPED_TRACE("killed after " + std::to_string(milliseconds) + " ms");
        ProgramRun again(SIEVEGATE_POOL_PROGRAM, {"record", pool, resultsFile}, folder.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        again.signal(SIGKILL);
        // The killed process must be gone before the checks open the pool.
        again.wait();

        ASSERT_EQ(integrityOf(pool), "ok");
        PoolStore store(pool, false);
        EXPECT_EQ(store.size(), proxies);
        std::int64_t wrong = 0;
        store.forEach({}, [&](const ProxyRecord& record) {
            const RowHistory& history = record.history;
            const bool works = record.entry.fields().port == "1000";
            // A kill can fall between batches, so records may differ in their number of checks: at
            // least 1 from the full run and at most one more for each round so far, 2 in round 0
            // and 7 in round 5. The other fields must agree with that number, which shows up a
            // half-written record.
            const bool whole =
                history.checks >= 1 && history.checks <= round + 2 &&
                history.recent.count() == std::min<std::int64_t>(history.checks, 10) &&
                history.successes == (works ? history.checks : 0) &&
                history.failuresInRow == (works ? 0 : history.checks) &&
                (works ? record.lastError.empty()
                       : record.lastError == "Socket Error # 10061 Connection refused.");
            wrong += whole ? 0 : 1;
        });
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
