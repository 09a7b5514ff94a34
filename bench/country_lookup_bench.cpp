// The country look-up against a real installed database: look-ups per second
// on one thread (IPv4 and IPv6 addresses as text, spread at random), the time
// to open the file and the memory resident after opening it and after many
// look-ups. The database is SIEVEGATE_COUNTRY_DB, else the one the program would
// find in the system folders; without one every benchmark is skipped.
#include "bench/processmemory.h"
#include "engine/facts/countrydatabase.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace sievegate;

std::string databasePath() {
    if (const char* path = std::getenv("SIEVEGATE_COUNTRY_DB"))
        return path;
    return findCountryDatabase({});
}

std::vector<std::string> randomAddresses(int family, std::size_t count) {
    std::mt19937_64 random(42);
    std::vector<std::string> addresses;
    char text[INET6_ADDRSTRLEN];
    while (addresses.size() < count) {
        unsigned char bytes[16];
        for (unsigned char& byte : bytes)
            byte = static_cast<unsigned char>(random());
        if (family == AF_INET6)
            bytes[0] = static_cast<unsigned char>(0x20 | (bytes[0] & 0x1f)); // 2000::/3
        if (::inet_ntop(family, bytes, text, sizeof text))
            addresses.emplace_back(text);
    }
    return addresses;
}

void lookups(benchmark::State& state, int family) {
    const std::string path = databasePath();
    if (path.empty()) {
        state.SkipWithError("no country database installed");
        return;
    }
    const long before = bench::residentKib();
    CountryDatabase::Opening opening = CountryDatabase::open(path);
    if (!opening.database) {
        state.SkipWithError(opening.error.c_str());
        return;
    }
    const long afterOpen = bench::residentKib();
    const std::vector<std::string> addresses = randomAddresses(family, 1 << 16);
    std::size_t next = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const std::string country = opening.database->countryOf(addresses[next]);
        found += !country.empty();
        benchmark::DoNotOptimize(country);
        next = (next + 1) & (addresses.size() - 1);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["found%"] = 100.0 * double(found) / double(state.iterations());
    state.counters["rssOpenKiB"] = double(afterOpen - before);
    state.counters["rssAfterKiB"] = double(bench::residentKib() - before);
}

void bmLookupIPv4(benchmark::State& state) {
    lookups(state, AF_INET);
}
BENCHMARK(bmLookupIPv4);

void bmLookupIPv6(benchmark::State& state) {
    lookups(state, AF_INET6);
}
BENCHMARK(bmLookupIPv6);

void bmOpen(benchmark::State& state) {
    const std::string path = databasePath();
    if (path.empty()) {
        state.SkipWithError("no country database installed");
        return;
    }
    for (auto _ : state) {
        CountryDatabase::Opening opening = CountryDatabase::open(path);
        benchmark::DoNotOptimize(opening.database);
    }
}
BENCHMARK(bmOpen);

} // namespace

BENCHMARK_MAIN();
