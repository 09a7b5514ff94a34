/*
 * Binds a UDP socket to the loopback DNS port and drains it on a background thread, counting
 * queries without replying. The constructor starts the thread only once every step has succeeded;
 * otherwise it records the error. The destructor wakes the thread through the eventfd, and the
 * atomic counter can be read while it runs.
 */
#include "tests/support/silentnameserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace sievegate::testsupport {

SilentNameServer::SilentNameServer() {
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    if (m_socket < 0 || m_stop < 0) {
        m_error = std::strerror(errno);
        return;
    }
    // Both options must be set before bind, which is where the address conflict is decided.
    const int on = 1;
    ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        m_error = std::string("127.0.0.1:53: ") + std::strerror(errno);
        return;
    }
    m_thread = std::thread([this] { serve(); });
}

SilentNameServer::~SilentNameServer() {
    // After a failed constructor no thread exists, so only the descriptors that opened are closed.
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_stop, &one, sizeof one);
        // Joining before the closes keeps serve() from polling a closed or reused descriptor.
        m_thread.join();
    }
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_stop >= 0)
        ::close(m_stop);
}

void SilentNameServer::serve() {
    pollfd waits[2] = {{m_socket, POLLIN, 0}, {m_stop, POLLIN, 0}};
    for (;;) {
        if (::poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (waits[1].revents != 0)
            return;
        if (waits[0].revents & POLLIN) {
            char query[1500];
            // Reading removes the datagram, otherwise poll would return again at once. An empty
            // datagram yields 0 and is not counted.
            if (::recv(m_socket, query, sizeof query, 0) > 0)
                ++m_queries;
        }
    }
}

} // namespace sievegate::testsupport
