/*
 * Runs a small web server inside the test process. One thread accepts connections and hands each
 * to a thread of its own, which peeks at the first byte, speaks TLS or plain HTTP, records one
 * request and sends the answer set for its path. The answers, the recorded requests and the open
 * descriptors are shared under one mutex, and a condition variable announces new requests and the
 * shutdown. Destruction first wakes the blocked threads, then joins the accepting thread, and last
 * the connection threads.
 */
#include "tests/support/makerserver.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realservers/testcertificates.h"

namespace sievegate::testsupport {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// The test authority, made once per process; the folder goes when the process ends.
struct TestAuthority {
    // Declared before the certificates, which are made in it, and so destroyed after them.
    TempFolder folder{"sievegate-maker"};
    TestCertificates certificates{folder};

    // Runs once both members are complete, so the file exists when the variable names it. The 1
    // replaces a value already set.
    TestAuthority() { setenv("SSL_CERT_FILE", certificates.caFile().c_str(), 1); }

    static TestAuthority& instance() {
        static TestAuthority authority;
        return authority;
    }
};

std::string lowerCased(std::string text) {
    // The parameter is unsigned because std::tolower is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Undoes form encoding: "a%2Bb+c" becomes "a+b c". A percent sign without two hexadecimal digits
// after it, as in "100%", is kept as it stands.
std::string formDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits before decoding, so an encoded "&" or "=" stays inside its value: "a=1&b&c=x%26y" gives a
// = "1", b = "" and c = "x&y". Order and duplicates are kept, and a single "&" at the end adds no
// field.
std::vector<std::pair<std::string, std::string>> formFields(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> fields;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        const std::size_t equals = pair.find('=');
        fields.emplace_back(formDecoded(pair.substr(0, equals)),
                            equals == std::string_view::npos
                                ? std::string()
                                : formDecoded(pair.substr(equals + 1)));
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    }
    return fields;
}

} // namespace

struct MakerServer::Io {
    asio::io_context context;
    // Uses the context, so it must be declared after it and destroyed before it.
    tcp::acceptor acceptor{context};
    ssl::context tls{ssl::context::tls_server};
};

std::string MakerServer::Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (lowerCased(key) == lowerCased(name))
            return value;
    return {};
}

std::vector<std::string> MakerServer::Request::fieldNames() const {
    std::vector<std::string> names;
    for (const auto& field : fields)
        names.push_back(field.first);
    return names;
}

std::string MakerServer::Request::field(const std::string& name) const {
    for (const auto& [key, value] : fields)
        if (key == name)
            return value;
    return {};
}

MakerServer::MakerServer() : m_io(std::make_unique<Io>()) {
    const TestCertificates& certificates = TestAuthority::instance().certificates;
    m_io->tls.use_certificate_chain_file(certificates.origin().certificate.string());
    m_io->tls.use_private_key_file(certificates.origin().key.string(), ssl::context::pem);

    // Port 0 lets the system choose a free port, which is read back once the socket is bound.
    const tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
    m_io->acceptor.open(loopback.protocol());
    m_io->acceptor.bind(loopback);
    m_io->acceptor.listen();
    m_port = m_io->acceptor.local_endpoint().port();
    // The first accept must be pending before the thread starts, because run() returns at once
    // when the context has no work.
    acceptNext();
    m_ioThread = std::thread([this] { m_io->context.run(); });
}

MakerServer::~MakerServer() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the same lock that registers connections: a new one either sees the flag and
        // is closed, or is already in the set and gets shut down here.
        m_stopping = true;
        // Wakes connection threads blocked in a read.
        for (int fd : m_openConnections)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_changed.notify_all();
    asio::post(m_io->context, [this] { m_io->acceptor.close(); });
    m_io->context.stop();
    m_ioThread.join();
    // With the accepting thread joined, no connection can be added any more. The threads are
    // joined without the mutex, because serve() takes it in its last step and would otherwise
    // never finish.
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (std::thread& connection : connections)
        connection.join();
}

std::string MakerServer::host() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

void MakerServer::answer(const std::string& path, Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answers[path] = std::move(answer);
}

void MakerServer::refuseTls(bool refuse) {
    std::lock_guard lock(m_mutex);
    m_refuseTls = refuse;
}

std::vector<MakerServer::Request> MakerServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int MakerServer::refusedTlsConnections() const {
    std::lock_guard lock(m_mutex);
    return m_refused;
}

bool MakerServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    // The condition is tested before waiting, so requests that arrived earlier count. Returns
    // false if the limit passes first.
    return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

std::filesystem::path MakerServer::authorityFile() {
    return TestAuthority::instance().certificates.caFile();
}

void MakerServer::acceptNext() {
    // Accepts one connection, and the handler starts the next accept. An error, such as the
    // acceptor being closed, ends the chain.
    m_io->acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
        if (ec)
            return;
        // Detaches the descriptor from the accepting context, so that serve() can use it with
        // blocking calls on its own thread.
        const int fd = socket.release();
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_openConnections.insert(fd);
        m_connections.emplace_back([this, fd] { serve(fd); });
        acceptNext();
    });
}

void MakerServer::serve(int fd) {
    // A client that stops half-way can't keep the thread for long.
    const timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Needed only to construct the socket; it is never run, since the calls on the socket are
    // synchronous.
    asio::io_context local;
    tcp::socket socket(local, tcp::v4(), fd);

    // Handles one request on either kind of stream. If reading fails, nothing is recorded or
    // answered.
    auto handle = [&](auto& stream, bool secure) {
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        boost::system::error_code ec;
        http::read(stream, buffer, request, ec);
        if (ec)
            return;
        Request record;
        record.secure = secure;
        record.method = std::string(request.method_string());
        record.target = std::string(request.target());
        for (const auto& field : request)
            record.headers.emplace_back(std::string(field.name_string()),
                                        std::string(field.value()));
        record.body = request.body();
        record.fields = formFields(record.body);
        Answer answer{404, "text/plain", "", false};
        {
            std::lock_guard lock(m_mutex);
            // The query is cut off for the lookup only: "/a?x=1" finds the answer for "/a", while
            // the record keeps the whole target.
            const std::string path = record.target.substr(0, record.target.find('?'));
            if (auto found = m_answers.find(path); found != m_answers.end())
                answer = found->second;
            // Comes after the path is taken, as the move empties the record. The answer was
            // copied, so a later change doesn't affect this request.
            m_requests.push_back(std::move(record));
        }
        m_changed.notify_all();
        if (answer.hold) {
            std::unique_lock lock(m_mutex);
            // Waiting releases the mutex, so other connections are still served meanwhile.
            m_changed.wait(lock, [&] { return m_stopping; });
            return;
        }
        http::response<http::string_body> response{static_cast<http::status>(answer.status), 11};
        response.set(http::field::content_type, answer.contentType);
        response.set(http::field::connection, "close");
        response.body() = answer.body;
        // Sets Content-Length from the body, so it must follow the body's assignment.
        response.prepare_payload();
        http::write(stream, response, ec);
    };

    unsigned char first = 0;
    // Peeking leaves the byte in the socket for the handshake or the HTTP parser. A TLS client
    // opens with a handshake record, whose first byte is 0x16; if nothing can be read, the
    // connection counts as plain.
    const bool tls = ::recv(fd, &first, 1, MSG_PEEK) == 1 && first == 0x16;
    bool refuse = false;
    {
        std::lock_guard lock(m_mutex);
        // Plain HTTP is still answered while TLS is refused.
        refuse = tls && m_refuseTls;
        if (refuse)
            ++m_refused;
    }
    if (refuse) {
        m_changed.notify_all();
    } else if (tls) {
        // Only refers to the socket, which stays open for the close below.
        ssl::stream<tcp::socket&> stream(socket, m_io->tls);
        boost::system::error_code ec;
        stream.handshake(ssl::stream_base::server, ec);
        if (!ec) {
            handle(stream, true);
            stream.shutdown(ec);
        }
    } else {
        handle(socket, false);
    }
    // Erasing and closing happen under one lock, because the system may reuse the number once it
    // is closed: the destructor must not shut down a descriptor that now belongs to something
    // else.
    std::lock_guard lock(m_mutex);
    m_openConnections.erase(fd);
    boost::system::error_code ignored;
    socket.close(ignored);
}

} // namespace sievegate::testsupport
