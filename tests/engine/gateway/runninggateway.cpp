/*
 * Runs a GatewayServer on an io_context served by one background thread, and starts curl processes
 * that can be pointed at it. Once that thread runs, status() and setUpstreams() post their work to
 * it and block until it is done, while the address getters read the server directly. runCurl()
 * needs no gateway object; it collects curl's results through files in the caller's folder.
 */
#include "tests/engine/gateway/runninggateway.h"

#include "tests/support/realservers/childprocess.h"

#include <boost/asio/post.hpp>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>

namespace sievegate::testsupport {

namespace {

namespace net = boost::asio;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

RunningGateway::RunningGateway(GatewayConfig config, std::vector<Upstream> upstreams) {
    const auto loopback = net::ip::make_address("127.0.0.1");
    // Port 0 lets the system pick a free port, which httpPort() later reads from the server's
    // endpoints. Listen addresses the caller gave are kept.
    if (config.httpListen.empty())
        config.httpListen.emplace_back(loopback, 0);
    if (config.socksListen.empty())
        config.socksListen.emplace_back(loopback, 0);
    m_server = std::make_unique<GatewayServer>(m_io, std::move(config),
                                               net::ip::tcp::endpoint(loopback, 0));
    // Called directly, without post(), because no other thread runs m_io yet.
    m_server->setUpstreams(std::move(upstreams));
    m_server->start();
    m_thread = std::thread([this] { m_io.run(); });
}

RunningGateway::~RunningGateway() {
    net::post(m_io, [this] { m_server->stop(); });
    m_io.stop();
    m_thread.join();
}

std::string RunningGateway::httpProxy() const {
    return "http://127.0.0.1:" + std::to_string(httpPort());
}

std::uint16_t RunningGateway::httpPort() const {
    return m_server->httpEndpoints().at(0).port();
}

std::string RunningGateway::socksProxy() const {
    return "127.0.0.1:" + std::to_string(m_server->socksEndpoints().at(0).port());
}

nlohmann::json RunningGateway::status() {
    // The lambda may hold answer by reference, since get() keeps this frame alive until the value
    // is set. A call from the gateway's own thread would wait for itself forever.
    std::promise<nlohmann::json> answer;
    net::post(m_io, [&] { answer.set_value(m_server->pool().status()); });
    return answer.get_future().get();
}

std::vector<std::uint64_t> RunningGateway::requestCounts() {
    std::vector<std::uint64_t> counts;
    const nlohmann::json now = status();
    for (const auto& upstream : now["upstreams"])
        counts.push_back(upstream["requests"].get<std::uint64_t>());
    return counts;
}

void RunningGateway::setUpstreams(std::vector<Upstream> upstreams) {
    std::promise<void> done;
    net::post(m_io, [&] {
        m_server->setUpstreams(std::move(upstreams));
        done.set_value();
    });
    done.get_future().get();
}

CurlResult runCurl(const std::filesystem::path& folder, const std::vector<std::string>& args) {
    // The counter gives each call its own file names, so runs sharing a folder don't overwrite one
    // another's output.
    static std::atomic<int> serial{0};
    const std::string name = "curl-" + std::to_string(++serial);
    const auto body = folder / (name + ".body");
    const auto out = folder / (name + ".out");
    std::vector<std::string> argv{
        findProgram("curl").string(),   "-s",         "-o", body.string(), "-w",
        "%{http_code} %{http_connect}", "--max-time", "30"};
    argv.insert(argv.end(), args.begin(), args.end());
    CurlResult result;
    result.exitCode = ChildProcess::run(argv, out);
    // A refused CONNECT leaves the final status 0 and says its own.
    std::istringstream codes(readFile(out));
    int final = 0;
    int connect = 0;
    codes >> final >> connect;
    // For example, "000 407" reads as final 0 and connect 407, so status is 407.
    result.status = final != 0 ? final : connect;
    result.body = readFile(body);
    return result;
}

} // namespace sievegate::testsupport
