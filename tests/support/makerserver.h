#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sievegate::testsupport {

// A stand-in for the maker's web server on 127.0.0.1, on a port of its own. One
// port serves TLS (with a certificate of the test authority for 127.0.0.1) and
// plain HTTP alike, told apart by the first byte a client sends, so that
// "https://" and "http://" addresses with the same host reach it. It records the
// requests it receives and answers as the test tells it.
class MakerServer {
public:
    struct Request {
        bool secure = false;
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers; // as received
        std::vector<std::pair<std::string, std::string>> fields;  // the form, decoded, in order
        std::string body;

        // The value of the first header of this name (letter case ignored); "" if none.
        std::string header(const std::string& name) const;
        // The field names in order.
        std::vector<std::string> fieldNames() const;
        // The value of the first field of this name; "" if none.
        std::string field(const std::string& name) const;
    };

    struct Answer {
        int status = 200;
        std::string contentType = "text/plain; charset=utf-8";
        std::string body;
        // Read the request, then answer nothing until the server goes.
        bool hold = false;
    };

    // Makes the test authority on first use and points SSL_CERT_FILE at it, so
    // it must exist before the process sets up its first TLS client.
    MakerServer();
    ~MakerServer();
    MakerServer(const MakerServer&) = delete;
    MakerServer& operator=(const MakerServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "127.0.0.1:port", the form SIEVEGATE_VENDOR_HOST takes.
    std::string host() const;

    // The answer to requests for path; other paths get 404 with an empty body.
    void answer(const std::string& path, Answer answer);
    // Closes TLS connections before the handshake, so that every secure request
    // fails; they are counted, not recorded.
    void refuseTls(bool refuse);

    std::vector<Request> requests() const;
    int refusedTlsConnections() const;
    // Waits until count requests have arrived or limit has passed.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const;

    // The test authority's certificate, for programs the test starts.
    static std::filesystem::path authorityFile();

private:
    struct Io;
    void acceptNext();
    void serve(int fd);

    std::unique_ptr<Io> m_io;
    std::uint16_t m_port = 0;
    std::thread m_ioThread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stopping = false;
    bool m_refuseTls = false;
    int m_refused = 0;
    std::map<std::string, Answer> m_answers;
    std::vector<Request> m_requests;
    std::set<int> m_openConnections;
    std::vector<std::thread> m_connections;
};

} // namespace sievegate::testsupport
