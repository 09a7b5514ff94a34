/*
 * Turns the command line into a running judge server and keeps it up until a stop signal arrives.
 * Control goes through parsing, signal setup, building the server, the optional change of user and
 * the report of the addresses. Then one thread serves while the calling thread waits for the
 * signal. The order matters: signals are blocked before threads exist, and root is given up only
 * after the server is built.
 */
#include "judge/judgecommand.h"

#include "engine/judge/judgeserver.h"
#include "engine/platform/openfileslimit.h"
#include "judge/judgeoptions.h"
#include "judge/privileges.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace sievegate::judge {

namespace {

std::string endpointText(const boost::asio::ip::tcp::endpoint& endpoint) {
    const std::string address = endpoint.address().to_string();
    return (endpoint.address().is_v6() ? "[" + address + "]" : address) + ":" +
           std::to_string(endpoint.port());
}

JudgeServerOptions serverOptions(const JudgeOptions& options) {
    JudgeServerOptions server;
    server.listen = options.listen;
    server.certificateFile = options.certificateFile;
    server.keyFile = options.keyFile;
    server.maxConnections = options.maxConnections;
    server.idleTimeout = std::chrono::seconds(options.idleTimeoutSeconds);
    server.headTimeout = std::chrono::seconds(options.headTimeoutSeconds);
    // hardware_concurrency may return 0 when the number is unknown; max then leaves one thread.
    server.threads =
        options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    server.logHeaders = options.logHeaders;
    if (options.log) {
        server.log = [](const std::string& line) {
            // Static, so that all calls share one mutex and lines from several serving threads go
            // out one at a time.
            static std::mutex lock;
            const std::lock_guard hold(lock);
            std::fprintf(stderr, "%s\n", line.c_str());
        };
    }
    return server;
}

} // namespace

int runJudgeCommand(const std::vector<std::string>& args) {
    JudgeOptions options;
    try {
        options = parseJudgeOptions(args);
    } catch (const std::invalid_argument& error) {
        std::cerr << "sievegate-judge: " << error.what() << '\n';
        return 2;
    }
    if (options.help) {
        std::cout << judgeUsage();
        return 0;
    }
    if (options.version) {
        std::cout << "sievegate-judge " SIEVEGATE_VERSION "\n";
        return 0;
    }

    // The signals wait for this thread's sigwait; the server's threads, started
    // later, inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection the peer has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // Room for every connection allowed, its TLS and the listeners.
    raiseOpenFilesLimit();
    // Built before becomeUser, while the process still has the rights it was started with; a port
    // below 1024 may need them.
    std::unique_ptr<JudgeServer> server;
    try {
        server = std::make_unique<JudgeServer>(serverOptions(options));
    } catch (const std::exception& error) {
        std::cerr << "sievegate-judge: cannot start: " << error.what() << '\n';
        return 1;
    }
    if (!options.user.empty()) {
        // Only root can change to another user, so the command refuses to start instead of serving
        // under the wrong one.
        if (geteuid() != 0) {
            std::cerr << "sievegate-judge: --user needs the program started as root\n";
            return 1;
        }
        if (const std::string failure = becomeUser(options.user); !failure.empty()) {
            std::cerr << "sievegate-judge: cannot become " << options.user << ": " << failure
                      << '\n';
            return 1;
        }
    } else if (geteuid() == 0) {
        std::cerr << "sievegate-judge: warning: running as root; --user NAME drops root once "
                     "the listeners are bound\n";
    }

    std::string addresses;
    for (const auto& endpoint : server->localEndpoints())
        addresses += " " + endpointText(endpoint);
    std::cerr << "sievegate-judge " SIEVEGATE_VERSION " listening on" << addresses
              << (options.certificateFile.empty() ? "" : " (TLS)") << std::endl;

    // run() gets its own thread because this one blocks in sigwait.
    std::thread serving([&] { server->run(); });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server->stop();
    // The thread must be joined before it and the server are destroyed: destroying a joinable
    // std::thread terminates the process.
    serving.join();
    return 0;
}

} // namespace sievegate::judge
