// The gateway's HTTP front: the request head as it reads it (the judge's
// RequestHeadReader with bodies allowed) and the head it passes on, fed with
// a client's bytes.
//
// Input: one byte of piece size (0 read as 1), then the client's bytes. Checks
// that the head passed on is one well-formed head that ends where it should
// (nothing a client sent can start a second request or header on the way),
// carries no Proxy-Authorization of the client, and that where the reads are
// cut changes nothing.
#include "engine/gateway/frontmessages.h"
#include "engine/gateway/frontrules.h"
#include "engine/judge/requestheadreader.h"
#include "engine/probe/probeurl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using sievegate::RequestHeadReader;
using Outcome = RequestHeadReader::Outcome;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz_gatewayhead: %s\n", what);
    std::abort();
}

// What the front makes of the bytes: the head passed on (through an HTTP
// upstream, then through a SOCKS one), a CONNECT target, or the failure.
std::string frontReading(std::string_view bytes, std::size_t pieceSize) {
    RequestHeadReader reader;
    reader.setBodiesAllowed(true);
    Outcome outcome = Outcome::NeedMore;
    while (outcome == Outcome::NeedMore && !bytes.empty()) {
        const auto space = reader.space();
        const std::size_t size = std::min({pieceSize, bytes.size(), space.size()});
        std::memcpy(space.data(), bytes.data(), size);
        bytes.remove_prefix(size);
        outcome = reader.commit(size);
    }
    if (outcome == Outcome::NeedMore)
        return "incomplete";
    if (outcome == Outcome::Failed)
        return "failed " + std::to_string(reader.failure());
    const auto& request = reader.request();
    std::string reading = "rest " + std::string(reader.rest()) + "\n";
    if (request.method == "CONNECT") {
        auto target = sievegate::authorityTarget(request.target);
        if (!target)
            return reading + "bad authority";
        if (target->host.empty() || target->port == 0)
            fault("authority without host or port");
        return reading + "connect " + target->host + " " + std::to_string(target->port);
    }
    sievegate::ProbeUrl url;
    if (sievegate::parseProbeUrl(request.target, url) != sievegate::UrlProblem::None)
        return reading + "bad url";
    for (auto protocol : {sievegate::Protocol::Http, sievegate::Protocol::Socks5}) {
        const sievegate::Upstream upstream{protocol, "127.0.0.1", 1, "u", "p", ""};
        const std::string head = sievegate::forwardedHead(request, url, upstream);
        const std::size_t end = head.find("\r\n\r\n");
        if (end == std::string::npos || end + 4 != head.size())
            fault("the head passed on does not end once, at its end");
        if (head.find_first_of(std::string_view("\0", 1)) != std::string::npos)
            fault("NUL in the head passed on");
        std::size_t at = 0;
        while (at < head.size()) {
            const std::size_t lf = head.find('\n', at);
            if (lf == std::string::npos || lf == at || head[lf - 1] != '\r')
                fault("a line of the head passed on does not end in CR LF");
            if (head.find('\r', at) != lf - 1)
                fault("a bare CR in the head passed on");
            at = lf + 1;
        }
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::size_t auth = lower.find("\r\nproxy-authorization:");
        if (auth != std::string::npos &&
            (protocol != sievegate::Protocol::Http ||
             lower.find("\r\nproxy-authorization:", auth + 1) != std::string::npos))
            fault("the client's Proxy-Authorization went on");
        if (lower.find("\r\nconnection: close\r\n") == std::string::npos)
            fault("no Connection: close");
        reading += head;
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = std::max<std::size_t>(1, static_cast<unsigned char>(input[0]));
    if (frontReading(input.substr(1), piece) != frontReading(input.substr(1), input.size()))
        fault("the pieces changed what was read");
    return 0;
}
