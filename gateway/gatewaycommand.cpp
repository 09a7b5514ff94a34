/*
 * Runs the gateway from its argument list to its exit code. It parses the options, loads the
 * upstreams from a list file or a pool, builds the server, and then serves on the calling thread
 * until SIGINT or SIGTERM. The same loading lambda serves the start and each later reload, but a
 * failed load ends the program at the start and merely keeps the old upstreams afterwards. The
 * server must have its log and upstreams before start(), and the watches and signal handler are
 * set up before io.run() blocks.
 */
#include "gateway/gatewaycommand.h"

#include "engine/export/jsonlines.h"
#include "engine/gateway/gatewayserver.h"
#include "engine/gateway/upstreamlist.h"
#include "engine/list/listfiles.h"
#include "engine/platform/openfileslimit.h"
#include "engine/pool/poolfilter.h"
#include "engine/pool/poolstore.h"
#include "gateway/gatewayoptions.h"
#include "gateway/listwatch.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <chrono>
#include <csignal>
#include <exception>
#include <iostream>
#include <optional>

namespace sievegate::gateway {

namespace {

std::string endpointText(const boost::asio::ip::tcp::endpoint& endpoint) {
    const std::string address = endpoint.address().to_string();
    return (endpoint.address().is_v6() ? "[" + address + "]" : address) + ":" +
           std::to_string(endpoint.port());
}

// Each endpoint brings its own leading space, which is why the callers' texts end in "on" without
// one. No endpoints give an empty text.
std::string endpointsText(const std::vector<boost::asio::ip::tcp::endpoint>& endpoints) {
    std::string text;
    for (const auto& endpoint : endpoints)
        text += " " + endpointText(endpoint);
    return text;
}

// The upstreams of a pool: its proxies whose last check worked, as the
// checker's JSON lines would give them, so that the list's own reading and
// filter apply.
std::vector<Upstream> readPoolUpstreams(const std::string& poolFile,
                                        const UpstreamListOptions& options) {
    PoolStore pool(poolFile, false);
    PoolFilter working;
    working.rows.workingOnly = true;
    // The time is taken once, in seconds since the epoch, so that all records are matched against
    // the same moment.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    std::string lines;
    pool.forEach({}, [&](const ProxyRecord& record) {
        if (working.matches(record, now))
            appendJsonLine(lines, exportRowOf(record));
    });
    return upstreamsOfText(lines, options);
}

} // namespace

// Returns 0 after help, version or a stop by signal, 1 when the server can't be built, and 2 for
// bad arguments or a source that can't be read at the start.
int runGatewayCommand(const std::vector<std::string>& args) {
    GatewayOptions options;
    try {
        options = parseGatewayOptions(args);
    } catch (const std::invalid_argument& error) {
        std::cerr << "sievegate-gateway: " << error.what() << '\n';
        return 2;
    }
    if (options.help) {
        std::cout << gatewayUsage();
        return 0;
    }
    if (options.version) {
        std::cout << "sievegate-gateway " SIEVEGATE_VERSION "\n";
        return 0;
    }
    // The list or the pool; what can't be read throws with the reason.
    const std::string& source = options.poolFile.empty() ? options.listFile : options.poolFile;
    // Holds options by reference and is called again on each reload, so options must stay alive
    // and unmoved until the function returns. When both a pool and a list are set, the pool wins,
    // as it does for source above.
    const auto readUpstreams = [&options]() {
        return options.poolFile.empty() ? readUpstreamList(options.listFile, options.list)
                                        : readPoolUpstreams(options.poolFile, options.list);
    };
    std::vector<Upstream> upstreams;
    try {
        upstreams = readUpstreams();
    } catch (const std::runtime_error& error) {
        std::cerr << "sievegate-gateway: " << error.what() << '\n';
        return 2;
    }
    // Writing to a connection the peer has closed would otherwise kill the whole process. With the
    // signal ignored, the write fails with an error for that connection alone.
    std::signal(SIGPIPE, SIG_IGN);
    // Two descriptors a connection (client and upstream), and the listeners.
    raiseOpenFilesLimit();

    // The hint 1 tells Asio that a single thread will run this context. It is declared before the
    // server, watches and signal set, so it is destroyed after them, as they refer to it.
    boost::asio::io_context io(1);
    std::unique_ptr<GatewayServer> server;
    try {
        server = std::make_unique<GatewayServer>(io, options.config, options.status);
    } catch (const std::exception& error) {
        std::cerr << "sievegate-gateway: cannot start: " << error.what() << '\n';
        return 1;
    }
    if (options.log)
        server->setLog([](const std::string& line) { std::cerr << line << '\n'; });
    // Counted now for the start message, because the vector is moved from on the next line.
    const std::size_t count = upstreams.size();
    server->setUpstreams(std::move(upstreams));

    // A list that can't be read on a change leaves the upstreams as they were.
    const auto reload = [&] {
        // The new list is read completely before the server is touched, so a reading error leaves
        // through the catch with the old upstreams still in place.
        try {
            auto fresh = readUpstreams();
            std::cerr << "sievegate-gateway: " << source << ": " << fresh.size() << " upstreams"
                      << std::endl;
            server->setUpstreams(std::move(fresh));
        } catch (const std::runtime_error& error) {
            std::cerr << "sievegate-gateway: " << error.what()
                      << " (the upstreams stay as they were)" << std::endl;
        }
    };
    // The callback refers to locals of this function, which works because they all outlive
    // io.run().
    ListWatch watch(io, source, reload);
    watch.start();
    // A pool's commits go to its write-ahead log first, and reach the file
    // itself only at a checkpoint: both are watched.
    std::optional<ListWatch> logWatch;
    if (!options.poolFile.empty()) {
        // The optional stays empty for a plain list. For a pool named pool.db the second watch is
        // on pool.db-wal, and a change to either file runs the same reload.
        logWatch.emplace(io, options.poolFile + "-wal", reload);
        logWatch->start();
    }

    boost::asio::signal_set stopSignals(io, SIGINT, SIGTERM);
    // The server is stopped first, then io.stop() makes io.run() return without waiting for work
    // still pending, such as the watches.
    stopSignals.async_wait([&](const boost::system::error_code&, int) {
        server->stop();
        io.stop();
    });

    // The addresses are asked of the server rather than taken from the options, and before
    // start(), so they must be known once its constructor has finished.
    std::cerr << "sievegate-gateway " SIEVEGATE_VERSION ": " << count << " upstreams; HTTP on"
              << endpointsText(server->httpEndpoints());
    if (!server->socksEndpoints().empty())
        std::cerr << "; SOCKS 5 on" << endpointsText(server->socksEndpoints());
    if (auto status = server->statusEndpoint())
        std::cerr << "; status on " << endpointText(*status);
    std::cerr << std::endl;
    server->start();
    io.run();
    return 0;
}

} // namespace sievegate::gateway
