// The input-line rule (NormaliseProxyLine) and the splitting of the entries it
// makes (SplitProxyEntry), on any line a list file can hold.
#include "engine/list/proxyentry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz_proxyentry: %s\n", what);
    std::abort();
}

bool knownProtocol(std::string_view protocol) {
    return protocol == "http" || protocol == "socks4" || protocol == "socks4a" ||
           protocol == "socks5";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> entries;
    sievegate::NormaliseProxyLine(line, entries);
    if (entries.size() != 1 && entries.size() != 4)
        fault("a line became neither one nor four entries");
    for (const std::string& entry : entries) {
        // Scheme, "://" and at most a default port more than the line.
        if (entry.size() > line.size() + std::string_view("socks4a://:1080").size())
            fault("entry longer than its line allows");
        const sievegate::ProxyEntryParts parts = sievegate::SplitProxyEntry(entry, "http");
        if (!knownProtocol(parts.Protocol))
            fault("entry of an unknown protocol");
        if (sievegate::ProxyScheme(entry) != parts.Protocol)
            fault("entry's scheme is not its protocol");
        if (parts.Host.size() + parts.Port.size() + parts.Username.size() + parts.Password.size() >
            entry.size() + 1)
            fault("parts longer than their entry");
    }
    // The entry as the list holds it, split with each default protocol.
    for (const char* protocol : {"http", "socks4", "socks4a", "socks5"}) {
        const sievegate::ProxyEntryParts parts = sievegate::SplitProxyEntry(line, protocol);
        if (!knownProtocol(parts.Protocol))
            fault("split gave an unknown protocol");
    }
    return 0;
}
