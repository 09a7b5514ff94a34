/*
 * Turns a list file, an http(s) address or standard input into proxy entries and stores them in
 * the pool. Whatever the input is, it becomes rows and then plain entries; addInput hands these to
 * the pool and prints the counts, and refreshSources repeats that for every remembered address.
 * The caller passes the time in, so all that one call notes carries the same moment.
 */
#include "pool/poolinputs.h"

#include "engine/fetch/listfetch.h"
#include "engine/list/listfiles.h"
#include "engine/platform/fileio.h"
#include "engine/platform/textdecoder.h"
#include "engine/pool/poolerror.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace sievegate::pool {

namespace {

std::vector<ProxyEntry> entriesOf(std::vector<ProxyRow> rows) {
    std::vector<ProxyEntry> entries;
    entries.reserve(rows.size());
    for (ProxyRow& row : rows)
        entries.push_back(std::move(row.entry));
    return entries;
}

// Runs the coroutine to its end on an event loop of its own, so the caller blocks. get() must come
// after run(): nothing else drives the loop, so waiting earlier would never end. It also rethrows
// what the coroutine threw.
ListFetchResult fetchList(const std::string& address) {
    boost::asio::io_context io;
    auto result = boost::asio::co_spawn(
        io,
        fetchListText(address, ListFetchLimits{.connectTimeoutMs = 15000, .readTimeoutMs = 30000},
                      {}, nullptr),
        boost::asio::use_future);
    io.run();
    return result.get();
}

} // namespace

bool isListAddress(const std::string& input) {
    return input.starts_with("http://") || input.starts_with("https://");
}

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::vector<ProxyEntry> readInputEntries(const std::string& input) {
    if (input == "-") {
        std::string bytes;
        try {
            bytes = readAll(STDIN_FILENO, "standard input");
        } catch (const FileError& e) {
            throw std::runtime_error(std::string("Cannot read standard input: ") + e.what());
        }
        return entriesOf(listTextRows(decodeText(std::move(bytes))));
    }
    if (isListAddress(input)) {
        ListFetchResult fetched = fetchList(input);
        if (!fetched.ok)
            throw std::runtime_error("Cannot fetch \"" + input + "\": " + fetched.error);
        return entriesOf(listTextRows(std::move(fetched.text)));
    }
    return entriesOf(readListFileRows(input));
}

void addInput(PoolStore& pool, const std::string& input, std::int64_t now) {
    std::optional<std::int64_t> source;
    // Looked up before the fetch, so that a first fetch that fails still has a source to be noted
    // on.
    if (isListAddress(input))
        source = pool.sourceFor(input, now);
    std::vector<ProxyEntry> entries;
    // Only reading is guarded: an error from pool.add below passes straight to the caller and is
    // not noted as a failed fetch.
    try {
        entries = readInputEntries(input);
    } catch (const std::runtime_error& e) {
        if (source)
            pool.noteSourceFetch(*source, 0, 0, e.what(), now);
        throw;
    }
    const PoolStore::AddCounts counts = pool.add(entries, source, now);
    if (source)
        pool.noteSourceFetch(*source, static_cast<std::int64_t>(entries.size()), counts.added, {},
                             now);
    std::fprintf(stderr, "sievegate-pool: %s: %lld added, %lld already in the pool\n",
                 input == "-" ? "standard input" : input.c_str(),
                 static_cast<long long>(counts.added), static_cast<long long>(counts.known));
}

void refreshSources(PoolStore& pool, std::int64_t now) {
    for (const PoolSource& source : pool.sources()) {
        try {
            addInput(pool, source.address, now);
        } catch (const PoolError&) {
            // Ends the whole refresh, while another runtime_error costs one source. This clause
            // stands first because the first match wins.
            throw;
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "sievegate-pool: %s\n", e.what());
        }
    }
}

} // namespace sievegate::pool
