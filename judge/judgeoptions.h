#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace sievegate::judge {

// What the command line of sievegate-judge asks for.
struct JudgeOptions {
    std::vector<boost::asio::ip::tcp::endpoint> listen; // default: 127.0.0.1:8080
    std::string certificateFile;
    std::string keyFile;
    std::size_t maxConnections = 1024;
    int idleTimeoutSeconds = 15;
    int headTimeoutSeconds = 10;
    unsigned threads = 0; // 0: one per hardware thread
    bool log = false;
    bool logHeaders = false;
    std::string user; // root drops to this user after binding
    bool help = false;
    bool version = false;
};

inline constexpr unsigned short defaultPort = 8080;

// Parses argv[1..]; throws std::invalid_argument with a message for the user.
JudgeOptions parseJudgeOptions(const std::vector<std::string>& args);

// "ADDR:PORT" or "[IPV6]:PORT" with a numeric address and a port from 1 to
// 65535; throws std::invalid_argument.
boost::asio::ip::tcp::endpoint parseListenAddress(const std::string& text);

// The --help text.
std::string judgeUsage();

} // namespace sievegate::judge
