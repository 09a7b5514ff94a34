#pragma once

#include "engine/judge/judgeserver.h"

#include <thread>

namespace sievegate::testsupport {

// A JudgeServer serving on a thread of its own for as long as the object lives.
class RunningJudge {
public:
    explicit RunningJudge(JudgeServerOptions options)
        : m_server(std::move(options)), m_thread([this] { m_server.run(); }) {}
    ~RunningJudge() {
        m_server.stop();
        m_thread.join();
    }
    RunningJudge(const RunningJudge&) = delete;
    RunningJudge& operator=(const RunningJudge&) = delete;

    JudgeServer& server() { return m_server; }
    boost::asio::ip::tcp::endpoint endpoint(std::size_t listener = 0) const {
        return m_server.localEndpoints().at(listener);
    }

private:
    JudgeServer m_server;
    std::thread m_thread;
};

// Options for a server on a free port of 127.0.0.1, with short time limits.
inline JudgeServerOptions loopbackJudgeOptions() {
    JudgeServerOptions options;
    options.listen = {{boost::asio::ip::make_address("127.0.0.1"), 0}};
    options.idleTimeout = std::chrono::seconds(1);
    options.headTimeout = std::chrono::seconds(1);
    options.writeTimeout = std::chrono::seconds(2);
    options.threads = 2;
    return options;
}

} // namespace sievegate::testsupport
