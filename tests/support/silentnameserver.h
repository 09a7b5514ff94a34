#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace sievegate::testsupport {

// A name server on 127.0.0.1 port 53 (UDP) that reads every query and answers
// none, so that a lookup hangs until the system's resolver gives up. The test
// namespace of scripts/test.sh points the resolver at 127.0.0.1. The port is
// shared (SO_REUSEPORT) with other silent servers that run at the same time.
class SilentNameServer {
public:
    SilentNameServer();
    ~SilentNameServer();
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    // Empty when it listens; else why it could not.
    const std::string& error() const { return m_error; }
    int queries() const { return m_queries.load(); }

private:
    void serve();

    int m_socket = -1;
    int m_stop = -1; // an eventfd that ends serve()
    std::string m_error;
    std::atomic<int> m_queries{0};
    std::thread m_thread;
};

} // namespace sievegate::testsupport
