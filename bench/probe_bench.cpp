// Probes per second and CPU per probe through local squid, danted and microsocks
// to the local nginx, at 1 and at 2 x hardware threads, next to curl doing the
// same fetches with xargs -P, a fresh connection for every fetch, in two forms:
// - curlBench: one curl process per fetch, as a script would run it;
// - curlBatchBench: each curl process fetches its share of the batch one after
//   another ("Connection: close" keeps curl from reusing connections), which
//   leaves out the cost of starting a process per fetch.
//
// The servers' ports come from the environment (NGINX_HTTP, SQUID, DANTE,
// MICROSOCKS, as bench/realservers_up prints them); when NGINX_HTTP is not set
// the benchmark starts the servers itself.
#include "engine/settings/settingsvalues.h"
#include "tests/support/probeproxy.h"
#include "tests/support/realservers/childprocess.h"
#include "tests/support/realservers/realservers.h"
#include "tests/support/realservers/tempfolder.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using sievegate::testsupport::OriginPages;
using sievegate::testsupport::RealServers;

// Fetches per benchmark iteration. One curl process per fetch is slow enough to
// need a smaller batch.
constexpr int batch = 200;
constexpr int curlProcessBatch = 40;

struct Ports {
    std::string origin, squid, dante, microsocks;
};

std::unique_ptr<RealServers> ownServers;

const Ports& ports() {
    static const Ports p = [] {
        auto env = [](const char* name) {
            const char* value = std::getenv(name);
            return std::string(value ? value : "");
        };
        if (!env("NGINX_HTTP").empty())
            return Ports{env("NGINX_HTTP"), env("SQUID"), env("DANTE"), env("MICROSOCKS")};
        ownServers = std::make_unique<RealServers>();
        auto port = [](const auto& server) {
            return server ? std::to_string(server->port()) : std::string();
        };
        return Ports{port(ownServers->origin), port(ownServers->squid), port(ownServers->dante),
                     port(ownServers->microsocks)};
    }();
    return p;
}

struct Route {
    const char* protocol;
    std::string Ports::*port;
    const char* curlScheme;
};

// Benchmark argument 0 picks the route.
const Route routes[] = {
    {"http", &Ports::squid, "http"},
    {"socks5", &Ports::dante, "socks5"},
    {"socks5", &Ports::microsocks, "socks5"},
};

double processCpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string originUrl() {
    return "http://127.0.0.1:" + ports().origin + "/";
}

void setCounters(benchmark::State& state, double cpuSeconds, int fetchesPerIteration) {
    const double fetches = static_cast<double>(state.iterations()) * fetchesPerIteration;
    state.counters["fetches_per_s"] = benchmark::Counter(fetches, benchmark::Counter::kIsRate);
    state.counters["cpu_us_per_fetch"] = cpuSeconds * 1e6 / fetches;
}

void probeBench(benchmark::State& state) {
    const Route& route = routes[state.range(0)];
    const unsigned parallel = static_cast<unsigned>(state.range(1));
    const std::string proxyPort = ports().*route.port;
    if (ports().origin.empty() || proxyPort.empty()) {
        state.SkipWithError("server not available");
        return;
    }
    sievegate::ProbeRequest request;
    request.protocol = sievegate::protocolNamed(route.protocol);
    request.host = "127.0.0.1";
    request.port = proxyPort;
    request.url = originUrl();
    request.connectTimeout = 10000;
    request.readTimeout = 10000;
    request.userAgent = sievegate::defaultUserAgent;
    const auto page = sievegate::ProbeOutcome::page(std::string(OriginPages::rootText));
    std::atomic<int> failures{0};

    const double cpuBefore = processCpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        // Like a run in multi-thread mode: workers take the next probe number.
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (unsigned w = 0; w < parallel; ++w)
            workers.emplace_back([&] {
                while (next.fetch_add(1) < batch)
                    if (sievegate::probeProxy(request) != page)
                        ++failures;
            });
        for (std::thread& w : workers)
            w.join();
    }
    setCounters(state, processCpuSeconds(RUSAGE_SELF) - cpuBefore, batch);
    if (failures)
        state.SkipWithError("some probes failed");
}

// Runs xargs over a list of fetches of the origin through the route's proxy, each
// curl taking perCurl URLs.
void runCurl(benchmark::State& state, int fetches, int perCurl,
             const std::vector<std::string>& curlOptions) {
    const Route& route = routes[state.range(0)];
    const std::string parallel = std::to_string(state.range(1));
    const std::string proxyPort = ports().*route.port;
    const std::string curl = sievegate::testsupport::findProgram("curl").string();
    const std::string xargs = sievegate::testsupport::findProgram("xargs").string();
    if (ports().origin.empty() || proxyPort.empty() || curl.empty() || xargs.empty()) {
        state.SkipWithError("server, curl or xargs not available");
        return;
    }
    sievegate::testsupport::TempFolder folder("sievegate-curl-urls");
    std::string list;
    for (int i = 0; i < fetches; ++i)
        list += originUrl() + "\n";
    const std::string listFile = folder.write("urls.txt", list).string();
    std::vector<std::string> args = {xargs,
                                     "-a",
                                     listFile,
                                     "-P",
                                     parallel,
                                     "-n",
                                     std::to_string(perCurl),
                                     curl,
                                     "-s",
                                     "-f",
                                     "--connect-timeout",
                                     "10",
                                     "-x",
                                     std::string(route.curlScheme) + "://127.0.0.1:" + proxyPort};
    args.insert(args.end(), curlOptions.begin(), curlOptions.end());
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The pages go nowhere: only the fetches count.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    bool failed = false;
    const double cpuBefore = processCpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
            ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failed = true;
    }
    // Children's time covers xargs and every curl it reaped.
    setCounters(state, processCpuSeconds(RUSAGE_CHILDREN) - cpuBefore, fetches);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed)
        state.SkipWithError("some curl fetches failed");
}

void curlBench(benchmark::State& state) {
    runCurl(state, curlProcessBatch, 1, {});
}

void curlBatchBench(benchmark::State& state) {
    const int perCurl = batch / static_cast<int>(state.range(1));
    runCurl(state, batch, perCurl, {"-H", "Connection: close"});
}

void arguments(benchmark::internal::Benchmark* b) {
    const long hardware = std::max(1u, std::thread::hardware_concurrency());
    for (long route = 0; route < 3; ++route)
        for (long parallel : {1L, 2 * hardware})
            b->Args({route, parallel});
    b->ArgNames({"route", "parallel"})->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
}

BENCHMARK(probeBench)->Apply(arguments);
BENCHMARK(curlBench)->Apply(arguments);
BENCHMARK(curlBatchBench)->Apply(arguments);

} // namespace

BENCHMARK_MAIN();
