#pragma once

// The gateway in the test process, on a thread of its own, and curl as its
// client.
#include "engine/gateway/gatewayserver.h"

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace sievegate::testsupport {

// A GatewayServer listening on free ports of 127.0.0.1 (HTTP, SOCKS 5 and
// status) over upstreams, served until the object goes.
class RunningGateway {
public:
    RunningGateway(GatewayConfig config, std::vector<Upstream> upstreams);
    ~RunningGateway();
    RunningGateway(const RunningGateway&) = delete;
    RunningGateway& operator=(const RunningGateway&) = delete;

    std::string httpProxy() const;  // "http://127.0.0.1:port"
    std::string socksProxy() const; // "127.0.0.1:port"
    std::uint16_t httpPort() const;
    // The pool's status, read on the gateway's thread.
    nlohmann::json status();
    // The requests counted on each upstream, in the list's order.
    std::vector<std::uint64_t> requestCounts();
    void setUpstreams(std::vector<Upstream> upstreams);

private:
    boost::asio::io_context m_io{1};
    std::unique_ptr<GatewayServer> m_server;
    std::thread m_thread;
};

struct CurlResult {
    int exitCode = -1;
    int status = 0; // the final HTTP status; 0 for none
    std::string body;
};

// curl -s with args, in folder; the body and status of the final answer.
CurlResult runCurl(const std::filesystem::path& folder, const std::vector<std::string>& args);

} // namespace sievegate::testsupport
