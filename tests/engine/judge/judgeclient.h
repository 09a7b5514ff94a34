#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sievegate::testsupport {

// One answer as a client sees it.
struct JudgeReply {
    unsigned status = 0;
    std::string contentType;
    std::string connection;
    std::string allow;
    std::string contentLength;
    std::string body;

    // The body read as JSON; throws when it is not.
    nlohmann::json page() const { return nlohmann::json::parse(body); }
};

// A client connection to a judge, raw bytes out and HTTP answers in. Every
// wait gives up after 20 seconds (a server that never answers fails the test
// instead of hanging it). With caFile, the connection is TLS, the server's
// certificate checked against that authority for 127.0.0.1.
class JudgeClient {
public:
    explicit JudgeClient(const boost::asio::ip::tcp::endpoint& server,
                         const std::filesystem::path& caFile = {});

    void send(std::string_view bytes);
    // Reads one answer (for HEAD: one without a body); throws
    // std::runtime_error when the connection ends first.
    JudgeReply read(bool head = false);
    // True when the server ends the connection before sending another byte.
    bool closedByServer();
    // Sends request (by default a plain GET) and reads its answer.
    JudgeReply ask(std::string_view request = "GET / HTTP/1.1\r\nHost: judge.test\r\n\r\n");

    boost::asio::ip::tcp::endpoint localEndpoint() const;

private:
    template <class Operation> boost::system::error_code perform(Operation operation);

    boost::asio::io_context m_io;
    boost::beast::tcp_stream m_tcp;
    std::optional<boost::asio::ssl::context> m_tlsContext;
    std::optional<boost::asio::ssl::stream<boost::beast::tcp_stream&>> m_tls;
    boost::beast::flat_buffer m_buffer;
};

} // namespace sievegate::testsupport
