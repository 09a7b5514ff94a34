// The pool store with a million proxies: how fast one writer records outcomes
// (the figure that says how far one SQLite pool goes), the bytes each proxy
// takes, and the reads the pool's commands make. sievegate-pool itself is timed
// by bench/pool_vs_redis.sh on the pool this leaves behind.
//
//   pool_bench POOL_FILE [PROXIES] [DUE_PORT]
//
// Every proxy gets two checks, as a mostly dead list does: 98 % fail (a dozen
// error texts), 2 % work with an exit address and a country. One percent of
// the proxies (on 127.0.0.1:DUE_PORT, when given) are due now; the rest later.
#include "engine/pool/poolstore.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sievegate;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string addressOf(int i, int duePort) {
    if (duePort > 0 && i % 100 == 0)
        return "127.0.0.1:" + std::to_string(duePort) + ":due" + std::to_string(i) + ":x";
    return std::to_string(10 + i / 16777216 % 200) + "." + std::to_string(i / 65536 % 256) + "." +
           std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + ":" +
           std::to_string(1080 + i % 7000);
}

long long fileBytes(const std::string& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pool_bench POOL_FILE [PROXIES] [DUE_PORT]\n");
        return 2;
    }
    const std::string file = argv[1];
    const int proxies = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int duePort = argc > 3 ? std::atoi(argv[3]) : 0;
    std::remove(file.c_str());
    const std::vector<std::string> errors{"Socket Error # 10061 Connection refused.",
                                          "Read timed out.",
                                          "Connect timed out.",
                                          "Socket Error # 10054 Connection reset by peer.",
                                          "HTTP/1.1 407 Proxy Authentication Required",
                                          "Socket Error # 10065 No route to host.",
                                          "Empty response.",
                                          "Authentication error to socks server.",
                                          "Socks server refused the connection.",
                                          "HTTP/1.1 403 Forbidden",
                                          "Expected text not found.",
                                          "Socket Error # 11001 Host not found."};

    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    PoolStore pool(file);
    const PoolSchedule schedule{.interval = 1800, .backoffCap = 86400, .dropAfter = {}};
    constexpr int batch = 4096;
    double recordSeconds = 0;
    for (int round = 0; round < 2; ++round) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<PoolOutcome> outcomes;
        outcomes.reserve(batch);
        for (int i = 0; i < proxies; ++i) {
            const bool works = i % 50 == 1;
            PoolOutcome outcome{
                ProxyEntry(i % 4 == 0 ? Protocol::Socks5 : Protocol::Http, addressOf(i, duePort)),
                works, works ? "" : errors[static_cast<std::size_t>(i) % errors.size()],
                std::nullopt,
                // The due proxies were checked long ago; the rest just now.
                duePort > 0 && i % 100 == 0 ? now - 100000 : now};
            if (works) {
                ProxyFacts& facts = outcome.facts.emplace();
                facts.timings.firstByte = 150000 + i % 100000;
                facts.exitAddress =
                    "203.0." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
                facts.anonymity = Anonymity::Elite;
                facts.country = "DE";
            }
            outcomes.push_back(std::move(outcome));
            if (outcomes.size() == batch || i + 1 == proxies) {
                pool.record(outcomes, schedule);
                outcomes.clear();
            }
        }
        recordSeconds = secondsSince(start);
        std::printf("record round %d: %d outcomes in %.2f s, %.0f a second (%s)\n", round + 1,
                    proxies, recordSeconds, proxies / recordSeconds,
                    round == 0 ? "new proxies" : "updates of held proxies");
    }

    const long long bytes = fileBytes(file) + fileBytes(file + "-wal");
    std::printf("pool file: %.1f MB with its WAL, %.0f bytes a proxy (history of 2 checks)\n",
                bytes / 1048576.0, static_cast<double>(bytes) / proxies);

    auto start = std::chrono::steady_clock::now();
    std::int64_t working = 0;
    pool.forEach({}, [&](const ProxyRecord& record) {
        working += record.status == RowStatus::Success ? 1 : 0;
    });
    std::printf("read every record: %.2f s (%lld working)\n", secondsSince(start),
                static_cast<long long>(working));
    start = std::chrono::steady_clock::now();
    std::int64_t due = 0;
    pool.forEach({.dueAt = now}, [&](const ProxyRecord&) { ++due; });
    std::printf("select the due ones: %.2f s (%lld due)\n", secondsSince(start),
                static_cast<long long>(due));
    return 0;
}
