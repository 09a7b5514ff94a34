// Starts the test servers (nginx origin, squid, tinyproxy, danted, microsocks) on
// free loopback ports, prints one NAME=VALUE line per port, then a line "READY",
// and keeps them running until standard input closes or SIGINT / SIGTERM comes.
// "--dante-external ADDRESS": danted's outgoing connections come from that
// loopback address (see RealServers).
// The servers and their temporary folder are removed on the way out.
#include "tests/support/realservers/realservers.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

void print(const char* name, const auto& server, std::size_t index = 0) {
    if (server)
        std::cout << name << '=' << server->ports().at(index) << '\n';
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        sievegate::testsupport::ProxyFace danteFace;
        for (int i = 1; i + 1 < argc; i += 2)
            if (std::string(argv[i]) == "--dante-external")
                danteFace.outgoingAddress = argv[i + 1];
        sievegate::testsupport::RealServers servers(danteFace);
        std::cout << "CA_FILE=" << servers.caFile() << '\n';
        print("NGINX_HTTP", servers.origin, 0);
        print("NGINX_HTTP6", servers.origin, 1);
        print("NGINX_HTTPS", servers.origin, 2);
        print("NGINX_HTTPS_OTHER_NAME", servers.origin, 3);
        print("NGINX_HTTPS_SELF_SIGNED", servers.origin, 4);
        print("SQUID", servers.squid);
        print("SQUID_AUTH", servers.squidWithAuth);
        print("TINYPROXY", servers.tinyproxy);
        print("DANTE", servers.dante);
        print("MICROSOCKS", servers.microsocks);
        print("MICROSOCKS_AUTH", servers.microsocksWithAuth);
        std::cout << "PROXY_USER=" << servers.proxyUser << '\n'
                  << "PROXY_PASSWORD=" << servers.proxyPassword << '\n';
        for (const std::string& program : servers.missing())
            std::cout << "MISSING=" << program << '\n';
        std::cout << "READY" << std::endl;

        char buffer[256];
        while (!stopRequested) {
            pollfd in{0, POLLIN, 0};
            if (::poll(&in, 1, 200) > 0 && ::read(0, buffer, sizeof buffer) <= 0)
                break;
        }
    } catch (const std::exception& e) {
        std::cerr << "realservers_up: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
