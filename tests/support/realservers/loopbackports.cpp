/*
 * Picks free TCP ports on the loopback address and finds out whether a given process listens on
 * one. For the second task it joins two views in /proc: the socket tables give the inodes of the
 * sockets that listen on the port, and the links under the process's fd folder show which sockets
 * it holds. One inode in both is enough.
 */
#include "tests/support/realservers/loopbackports.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace sievegate::testsupport {

std::uint16_t freeLoopbackPort(bool ipv6) {
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    // Zeroed storage leaves the port at 0, so bind() picks a free one; getsockname() then writes
    // that port back here.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        length = sizeof(*a);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(*a);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    ::close(fd);
    return ipv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port)
                : ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

namespace {

// Inodes of the listening sockets on port, from one /proc/net table.
std::set<std::string> listeningInodes(const char* table, std::uint16_t port) {
    std::set<std::string> inodes;
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        // The two queue sizes are joined by a colon and so form one word, as do the two timer
        // values; this makes the inode the tenth word.
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        const std::size_t colon = local.rfind(':');
        if (state != "0A" || colon == std::string::npos) // 0A: LISTEN
            continue;
        if (std::stoul(local.substr(colon + 1), nullptr, 16) == port)
            inodes.insert(inode);
    }
    return inodes;
}

} // namespace

bool listensOn(int pid, std::uint16_t port, bool ipv6) {
    const std::set<std::string> inodes =
        listeningInodes(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp", port);
    if (inodes.empty())
        return false;
    // If the folder can't be opened, for instance because the process has ended, the range is
    // empty and the answer is false.
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (ec || target.rfind("socket:[", 0) != 0)
            continue;
        // Cuts the inode out of the link: "socket:[12345]" has 14 characters, so 14 - 9 = 5 are
        // taken from position 8, giving "12345".
        if (inodes.count(target.substr(8, target.size() - 9)))
            return true;
    }
    return false;
}

} // namespace sievegate::testsupport
