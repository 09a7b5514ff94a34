// Loopback peers for the mass-check benchmark. Prints "HOLD=<port>" for a peer
// that accepts every connection and never answers (a dead proxy that still
// accepts), "FULL=<port>" for a listener that never accepts, so that once its
// backlog is full new connection attempts go unanswered (connect time-outs), then
// "READY". Runs until its standard input closes.
//
//   mass_check_holdpeer [ADDRESS...]
//
// With loopback addresses given, a silent peer listens on each of them as well
// (the first of them is HOLD) and "HOLD_PEERS=<address>:<port> ..." names them
// all, so that tens of thousands of connections to silent peers are spread over
// several addresses. The open-files limit is raised as far as it may be: each
// held connection takes a descriptor.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/streambuf.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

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

int main(int argc, char** argv) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        // As root the hard limit itself can go up.
        rlimit wider{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_NOFILE, &wider);
    }

    net::io_context context(1);
    std::vector<std::string> addresses;
    for (int i = 1; i < argc; ++i)
        addresses.emplace_back(argv[i]);
    if (addresses.empty())
        addresses.emplace_back("127.0.0.1");
    std::vector<std::unique_ptr<tcp::acceptor>> holding;
    std::string peers;
    for (const std::string& address : addresses) {
        auto acceptor = std::make_unique<tcp::acceptor>(context);
        acceptor->open(tcp::v4());
        acceptor->bind(tcp::endpoint(net::ip::make_address(address), 0));
        acceptor->listen(4096);
        acceptAll(*acceptor);
        peers += (peers.empty() ? "" : " ") + address + ':' +
                 std::to_string(acceptor->local_endpoint().port());
        holding.push_back(std::move(acceptor));
    }
    tcp::acceptor full(context);
    full.open(tcp::v4());
    full.bind(tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    full.listen(1);

    std::printf("HOLD=%u\nHOLD_PEERS=%s\nFULL=%u\nREADY\n",
                holding.front()->local_endpoint().port(), peers.c_str(),
                full.local_endpoint().port());
    std::fflush(stdout);

    net::posix::stream_descriptor input(context, ::dup(STDIN_FILENO));
    net::streambuf ignored;
    net::async_read(input, ignored,
                    [&](boost::system::error_code, std::size_t) { context.stop(); });
    context.run();
}
