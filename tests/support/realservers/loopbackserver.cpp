/*
 * Starts a server on newly picked loopback ports and returns once it listens on them all. Each
 * attempt picks ports, has prepare turn them into a command, starts it and polls; an exit or a
 * timeout leads to the next attempt. m_ports and m_process belong to the latest attempt, so
 * ports() and pid() describe the server that came up.
 */
#include "tests/support/realservers/loopbackserver.h"

#include "tests/support/realservers/loopbackports.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace sievegate::testsupport {

namespace {

// Gives at most the last 2000 bytes, or an empty text when the file can't be opened. Attempts
// append to one file, so the text may reach back into an earlier one.
std::string tailOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

} // namespace

void LoopbackServer::launch(const std::string& name, const std::vector<Listen>& listens,
                            const std::filesystem::path& outputFile, const Prepare& prepare) {
    constexpr int attempts = 5;
    for (int attempt = 1;; ++attempt) {
        m_ports.clear();
        for (const Listen& listen : listens)
            m_ports.push_back(freeLoopbackPort(listen.ipv6));
        m_process.start(prepare(m_ports), outputFile);

        // A slow start (squid reads its configuration and starts helpers) takes
        // about a second; the limit is generous for a loaded machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool exited = false;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!m_process.running()) {
                exited = true;
                break;
            }
            bool all = true;
            for (std::size_t i = 0; i < listens.size() && all; ++i)
                all = listensOn(m_process.pid(), m_ports[i], listens[i].ipv6);
            if (all)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // After an exit this does nothing, as running() has reset the pid; after a timeout it ends
        // the program before new ports are tried.
        m_process.stop();
        if (attempt == attempts)
            throw std::runtime_error(name + (exited ? " exited at start" : " did not start") +
                                     "; its output:\n" + tailOf(outputFile));
    }
}

} // namespace sievegate::testsupport
