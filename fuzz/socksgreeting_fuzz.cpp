// The gateway's SOCKS 5 front: the readers of the method offer, the RFC 1929
// credentials and the request, in the order a client sends them, fed with a
// client's bytes.
//
// Input: one byte of piece size (0 read as 1), then the client's bytes. Checks
// that a reader never takes more than it was given nor finishes on nothing,
// and that where the reads are cut changes nothing.
#include "engine/gateway/socksgreeting.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using sievegate::SocksRead;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz_socksgreeting: %s\n", what);
    std::abort();
}

// Feeds bytes a piece at a time to the three readers in turn; what they read.
std::string readAll(std::string_view bytes, std::size_t pieceSize) {
    std::string buffer;
    std::string reading;
    int stage = 0;
    while (stage < 3) {
        std::size_t used = 0;
        SocksRead outcome = SocksRead::NeedMore;
        if (stage == 0) {
            sievegate::SocksOffer offer;
            outcome = sievegate::readSocksOffer(buffer, offer, used);
            if (outcome == SocksRead::Done)
                reading += "offer " + std::to_string(offer.noAuthentication) +
                           std::to_string(offer.userPassword) + "\n";
        } else if (stage == 1) {
            std::string user;
            std::string password;
            outcome = sievegate::readSocksCredentials(buffer, user, password, used);
            if (outcome == SocksRead::Done)
                reading += "user " + user + " " + password + "\n";
        } else {
            sievegate::SocksRequest request;
            outcome = sievegate::readSocksRequest(buffer, request, used);
            if (outcome == SocksRead::Done) {
                if (request.problem == 0 && request.target.host.empty())
                    fault("a request without a host");
                reading += "request " + std::to_string(request.command) + " " +
                           request.target.host + " " + std::to_string(request.target.port) + " " +
                           std::to_string(request.problem) + "\n";
            }
        }
        if (outcome == SocksRead::Bad)
            return reading + "bad\n";
        if (outcome == SocksRead::Done) {
            if (used == 0 || used > buffer.size())
                fault("a reader took nothing or more than it had");
            buffer.erase(0, used);
            ++stage;
            continue;
        }
        if (bytes.empty())
            return reading + "incomplete\n";
        const std::size_t size = std::min(pieceSize, bytes.size());
        buffer.append(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = std::max<std::size_t>(1, static_cast<unsigned char>(input[0]));
    if (readAll(input.substr(1), piece) != readAll(input.substr(1), input.size()))
        fault("the pieces changed what was read");
    return 0;
}
