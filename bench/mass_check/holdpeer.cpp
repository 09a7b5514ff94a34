// Loopback peers for the mass-check benchmark. Prints "HOLD=<port>" for a peer
// that accepts every connection and never answers (a dead proxy that still
// accepts), "FULL=<port>" for a listener that never accepts, so that once its
// backlog is full new connection attempts go unanswered (connect time-outs), then
// "READY". Runs until its standard input closes.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/streambuf.hpp>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Keeps each connection until the other side closes it; reads and drops what
// comes so that a closing client is noticed.
void hold(std::shared_ptr<tcp::socket> socket) {
    auto buffer = std::make_shared<std::array<char, 4096>>();
    socket->async_read_some(net::buffer(*buffer),
                            [socket, buffer](boost::system::error_code ec, std::size_t) {
                                if (!ec)
                                    hold(socket);
                            });
}

void acceptAll(tcp::acceptor& acceptor) {
    acceptor.async_accept([&acceptor](boost::system::error_code ec, tcp::socket socket) {
        if (!ec)
            hold(std::make_shared<tcp::socket>(std::move(socket)));
        acceptAll(acceptor);
    });
}

} // namespace

int main() {
    net::io_context context(1);
    const tcp::endpoint loopback(net::ip::make_address("127.0.0.1"), 0);
    tcp::acceptor holding(context);
    holding.open(tcp::v4());
    holding.bind(loopback);
    holding.listen(4096);
    tcp::acceptor full(context);
    full.open(tcp::v4());
    full.bind(loopback);
    full.listen(1);
    acceptAll(holding);

    std::printf("HOLD=%u\nFULL=%u\nREADY\n", holding.local_endpoint().port(),
                full.local_endpoint().port());
    std::fflush(stdout);

    net::posix::stream_descriptor input(context, ::dup(STDIN_FILENO));
    net::streambuf ignored;
    net::async_read(input, ignored,
                    [&](boost::system::error_code, std::size_t) { context.stop(); });
    context.run();
}
