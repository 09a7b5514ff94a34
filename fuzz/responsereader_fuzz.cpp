// The probe's reading of HTTP responses (ResponseReader, then the page decoder
// for a 2xx body), fed with a peer's bytes through a scripted stream.
//
// Input: four bytes of piece sizes (see ScriptedStream), then the peer's bytes.
#include "fuzz/scriptedstream.h"

#include "engine/probe/pagedecoder.h"
#include "engine/probe/probefailures.h"
#include "engine/probe/responsereader.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

namespace net = boost::asio;
using sievegate::ResponseReader;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz_response: %s\n", what);
    std::abort();
}

// The exchanges of one connection as the probe has them: interim answers
// skipped, a 407 read to its end and followed by another answer while the peer
// keeps the connection, a 2xx body decoded.
net::awaitable<void> readResponses(sievegate::ScriptedStream& stream) {
    ResponseReader reader;
    for (int answer = 0; answer < 4; ++answer) {
        boost::system::error_code ec = co_await reader.readHead(stream);
        if (reader.statusLine().size() > ResponseReader::headerLimit)
            fault("status line beyond the head limit");
        if (ec) {
            if (sievegate::headFailure(ec, reader.statusLine(), reader.status()).empty())
                fault("empty read failure");
            co_return;
        }
        const unsigned status = reader.status();
        if (status >= 100 && status <= 199 && status != 101)
            fault("interim answer handed out as the final one");
        ec = co_await reader.readBody(stream);
        if (reader.memory().peak() > ResponseReader::memoryLimit)
            fault("reader memory beyond its limit");
        if (ec) {
            if (sievegate::bodyFailure(ec).empty())
                fault("empty read failure");
            co_return;
        }
        if (status >= 200 && status <= 299) {
            std::string page;
            reader.takePage(page);
            if (reader.memory().peak() > ResponseReader::memoryLimit)
                fault("reader memory beyond its limit");
            co_return;
        }
        if (!reader.keepsConnection())
            co_return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    net::io_context context;
    sievegate::ScriptedStream stream(context.get_executor(), input.substr(4), input.substr(0, 4));
    net::co_spawn(context, readResponses(stream), net::detached);
    context.run();
    return 0;
}
