/*
 * Checks the pool's database as a file: its mode and its records after reopening, what is refused
 * as no pool, the lock against a second checker, and a write that runs out of space. Outcomes go
 * in through PoolStore or, in batches, through PoolRecorder, while runSql and integrityOf reach
 * the same file through SQLite directly. The full-disk test moves the process into another mount
 * namespace, and tests run after it in that process stay there.
 */
#include "engine/pool/poolcheckerlock.h"
#include "engine/pool/poolerror.h"
#include "engine/pool/poolrecorder.h"
#include "engine/pool/poolstore.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace sievegate {
namespace {

using testsupport::ScratchFolder;

// Uses a connection of its own and makes the file if there is none, which the other.db case relies
// on.
void runSql(const std::string& file, const std::string& sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(database);
}

// Gives "ok" for a sound database, else the reported problems run together. A file that cannot be
// read gives an empty string, which fails the comparison as well.
std::string integrityOf(const std::string& file) {
    sqlite3* database = nullptr;
    sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    std::string result;
    sqlite3_exec(
        database, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0] ? values[0] : "";
            // Zero asks SQLite for the next row; any other value would end the query.
            return 0;
        },
        &result, nullptr);
    sqlite3_close(database);
    return result;
}

// Host names are numbered from first, so ranges that do not overlap, such as 0 to 99 and 100 to
// 20099, name different proxies and the pool's size can be checked against the counts.
std::vector<PoolOutcome> deadProxies(int first, int count) {
    std::vector<PoolOutcome> outcomes;
    for (int i = first; i < first + count; ++i)
        outcomes.push_back({ProxyEntry(Protocol::Socks5, "proxy-" + std::to_string(i) +
                                                             ".example.net:1080:someone:secret"),
                            false, "Socket Error # 10060 Connection timed out.", std::nullopt, 10});
    return outcomes;
}

TEST(PoolFileTest, IsTheOwnersAloneAndKeepsItsRecordsAcrossOpenings) {
    ScratchFolder folder;
    const std::string file = folder / "pool.db";
    // With no bits masked off, the 0600 expected below can only come from the pool's own code, not
    // from the umask of whoever runs the test.
    const mode_t before = ::umask(0);
    {
        PoolStore pool(file);
        pool.record(deadProxies(0, 10), {});
    }
    ::umask(before);
    for (const std::string& name : {file, file + "-wal"}) {
        struct stat status {};
        if (::stat(name.c_str(), &status) != 0)
            continue; // the WAL is folded into the file when the last user closes it
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
    }
    PoolStore again(file, false);
    EXPECT_EQ(again.size(), 10);
    EXPECT_EQ(integrityOf(file), "ok");
}

TEST(PoolFileTest, RefusesWhatIsNoPoolOfThisVersion) {
    ScratchFolder folder;
    EXPECT_THROW(PoolStore(folder / "missing.db", false), PoolError);

    const std::string newer = folder / "newer.db";
    { PoolStore pool(newer); }
    // user_version is a number that SQLite keeps in the file for the application's use. Changing
    // it makes an otherwise good pool look newer, and the error must name the version found.
    runSql(newer, "PRAGMA user_version = 7");
    try {
        PoolStore pool(newer);
        FAIL() << "a newer pool was opened";
    } catch (const PoolError& e) {
        EXPECT_NE(std::string(e.what()).find("format version 7"), std::string::npos) << e.what();
    }

    const std::string other = folder / "other.db";
    // A sound SQLite database with a strange table, then a file that is no database: both are
    // refused, although this way of opening may create a pool.
    runSql(other, "CREATE TABLE notes(text TEXT)");
    EXPECT_THROW(PoolStore pool(other), PoolError);
    const std::string text = folder.write("text.db", "proxy list, not a database\n");
    EXPECT_THROW(PoolStore pool(text), PoolError);
}

TEST(PoolFileTest, ASecondCheckerIsToldWhoHoldsThePool) {
    ScratchFolder folder;
    const std::string file = folder / "pool.db";
    PoolCheckerLock first(file);
    // Both locks are in one process, so the lock must hold between objects. A classic fcntl record
    // lock belongs to the process and would let the second one in.
    PoolCheckerLock second(file);
    ASSERT_TRUE(first.tryTake());
    EXPECT_FALSE(second.tryTake());
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves open what follows "on".
    EXPECT_EQ(second.holder().rfind("process " + std::to_string(::getpid()) + " on ", 0), 0u)
        << second.holder();
}

// A full disk, made real: a small tmpfs in a mount namespace of the test's own,
// which needs root (the test script runs the tests as root in CI).
TEST(PoolFileTest, AFullDiskFailsTheWriteAndLeavesThePoolReadable) {
    if (::geteuid() != 0) {
        // In CI a missing root is a failure, so that the test cannot drop out unnoticed.
        if (std::getenv("CI"))
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
    // Must come between unshare and the tmpfs mount: where / is shared, the new mount would
    // otherwise spread to the system's own namespace.
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    ScratchFolder folder;
    // Mounted over the scratch folder, so the database and the files SQLite keeps beside it share
    // the 384 KiB.
    ASSERT_EQ(::mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=384k"), 0);
    const std::string file = folder / "pool.db";
    std::int64_t kept = 0;
    {
        PoolStore pool(file);
        pool.record(deadProxies(0, 100), {});
        std::vector<std::string> told;
        std::optional<std::string> error;
        {
            PoolRecorder recorder(pool, {},
                                  [&told](const std::string& text) { told.push_back(text); });
            // The loop does not stop at a failure, so add() has to put up with outcomes that come
            // after one, and told must still hold a single message.
            for (PoolOutcome& outcome : deadProxies(100, 20000))
                recorder.add(std::move(outcome));
            // Called before recorded() is read, so that the count is final.
            error = recorder.finish();
            kept = 100 + recorder.recorded();
        }
        ASSERT_TRUE(error);
        EXPECT_NE(error->find("full"), std::string::npos) << *error;
        EXPECT_NE(error->find(file), std::string::npos) << *error;
        EXPECT_EQ(told, std::vector<std::string>{*error}) << "told once";
        // 100 + 20000 would mean that everything fitted and the disk never filled.
        EXPECT_LT(kept, 20100);
    }
    // The first store is closed by now and false keeps a missing file from being made, so the size
    // comes from what reached the disk.
    PoolStore reopened(file, false);
    EXPECT_EQ(reopened.size(), kept) << "every committed batch whole, the failed one not at all";
    EXPECT_EQ(integrityOf(file), "ok");
    ::umount2(folder.path().c_str(), MNT_DETACH);
}

} // namespace
} // namespace sievegate
