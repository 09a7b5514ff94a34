#pragma once

#include "tests/support/realservers/childprocess.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sievegate::testsupport {

// One server program run on loopback ports: picks free ports, lets the caller
// write the configuration for them, starts the program and waits until the
// program itself listens on every port. A port taken by someone else in between
// makes the program fail or leaves the port to the other process; both are seen
// and the start is retried with new ports.
// How a proxy of the fixture meets the sites it fetches from: the loopback
// address its outgoing connections come from (empty: the system's choice), and
// whether it adds the headers that give a proxy and its client away (Via, and
// X-Forwarded-For where the program has it).
struct ProxyFace {
    std::string outgoingAddress;
    bool revealing = false;
};

class LoopbackServer {
public:
    struct Listen {
        bool ipv6 = false;
    };
    // Given the chosen ports, writes the configuration and returns the command.
    using Prepare = std::function<std::vector<std::string>(const std::vector<std::uint16_t>&)>;

    LoopbackServer() = default;
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    virtual ~LoopbackServer() = default;

    // The ports in the order they were asked for.
    const std::vector<std::uint16_t>& ports() const { return m_ports; }
    std::uint16_t port() const { return m_ports.at(0); }
    int pid() const { return m_process.pid(); }
    void stop() { m_process.stop(); }

protected:
    // Throws std::runtime_error with the end of the program's output when it
    // can't be started.
    void launch(const std::string& name, const std::vector<Listen>& listens,
                const std::filesystem::path& outputFile, const Prepare& prepare);

private:
    ChildProcess m_process;
    std::vector<std::uint16_t> m_ports;
};

} // namespace sievegate::testsupport
