#include "gateway/gatewaycommand.h"

#include "engine/gateway/gatewayserver.h"
#include "engine/gateway/upstreamlist.h"
#include "engine/list/listfiles.h"
#include "engine/platform/openfileslimit.h"
#include "gateway/gatewayoptions.h"
#include "gateway/listwatch.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <exception>
#include <iostream>

namespace sievegate::gateway {

namespace {

std::string endpointText(const boost::asio::ip::tcp::endpoint& endpoint) {
    const std::string address = endpoint.address().to_string();
    return (endpoint.address().is_v6() ? "[" + address + "]" : address) + ":" +
           std::to_string(endpoint.port());
}

std::string endpointsText(const std::vector<boost::asio::ip::tcp::endpoint>& endpoints) {
    std::string text;
    for (const auto& endpoint : endpoints)
        text += " " + endpointText(endpoint);
    return text;
}

} // namespace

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
    std::vector<Upstream> upstreams;
    try {
        upstreams = readUpstreamList(options.listFile, options.list);
    } catch (const ListFileError& error) {
        std::cerr << "sievegate-gateway: " << error.what() << '\n';
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Two descriptors a connection (client and upstream), and the listeners.
    raiseOpenFilesLimit();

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
    const std::size_t count = upstreams.size();
    server->setUpstreams(std::move(upstreams));

    // A list that can't be read on a change leaves the upstreams as they were.
    ListWatch watch(io, options.listFile, [&] {
        try {
            auto fresh = readUpstreamList(options.listFile, options.list);
            std::cerr << "sievegate-gateway: " << options.listFile << ": " << fresh.size()
                      << " upstreams" << std::endl;
            server->setUpstreams(std::move(fresh));
        } catch (const ListFileError& error) {
            std::cerr << "sievegate-gateway: " << error.what()
                      << " (the upstreams stay as they were)" << std::endl;
        }
    });
    watch.start();

    boost::asio::signal_set stopSignals(io, SIGINT, SIGTERM);
    stopSignals.async_wait([&](const boost::system::error_code&, int) {
        server->stop();
        io.stop();
    });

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
