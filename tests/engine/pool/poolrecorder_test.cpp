/*
 * Adds outcomes to one recorder from several threads at once and checks that the pool ends up
 * holding each of them. The threads are joined before finish is called, so nothing is still being
 * added when recorded is read. The pool is counted after the inner block has destroyed the
 * recorder, which also shows that the outcome added after finish left no row.
 */
#include "engine/pool/poolrecorder.h"
#include "engine/pool/poolstore.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace sievegate {
namespace {

TEST(PoolRecorderTest, RecordsWhatManyThreadsQueueAndEndsWhole) {
    testsupport::ScratchFolder folder;
    PoolStore pool(folder / "pool.db");
    constexpr int threads = 4;
    constexpr int perThread = 3000;
    {
        PoolRecorder recorder(pool, {});
        std::vector<std::thread> runs;
        for (int t = 0; t < threads; ++t)
            runs.emplace_back([&recorder, t] {
                for (int i = 0; i < perThread; ++i)
                    recorder.add({ProxyEntry(Protocol::Http, "10." + std::to_string(t) + "." +
                                                                 std::to_string(i / 256) + "." +
                                                                 std::to_string(i % 256) + ":80"),
                                  i % 10 == 0, i % 10 == 0 ? "" : "Connection refused.",
                                  std::nullopt, 1000});
            });
        for (std::thread& run : runs)
            run.join();
        EXPECT_EQ(recorder.finish(), std::nullopt);
        EXPECT_EQ(recorder.recorded(), threads * perThread);
        recorder.add({ProxyEntry(Protocol::Http, "10.9.9.9:80"), true, {}, std::nullopt, 1000});
    }
    EXPECT_EQ(pool.size(), threads * perThread) << "nothing is taken after finish";
}

} // namespace
} // namespace sievegate
