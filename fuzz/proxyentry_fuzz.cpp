// The input-line rule (normaliseProxyLine) and the entries it makes, and a
// caption typed in place (ProxyEntry::fromCaption), on any line a list file or
// an edit can hold.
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

std::size_t fieldsSize(const sievegate::ProxyFields& fields) {
    return fields.host.size() + fields.port.size() + fields.username.size() +
           fields.password.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using sievegate::Protocol;
    using sievegate::ProxyEntry;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::vector<ProxyEntry> entries;
    sievegate::normaliseProxyLine(line, entries);
    if (entries.size() != 1 && entries.size() != 4)
        fault("a line became neither one nor four entries");
    for (const ProxyEntry& entry : entries) {
        const std::string caption = entry.caption();
        // Scheme, "://" and at most a default port more than the line.
        if (caption.size() > line.size() + std::string_view("socks4a://:1080").size())
            fault("entry longer than its line allows");
        if (!entry.protocol() || *entry.protocol() == Protocol::Direct)
            fault("entry of no proxy protocol");
        if (sievegate::proxyScheme(caption) != sievegate::protocolName(*entry.protocol()))
            fault("entry's scheme is not its protocol");
        if (!(ProxyEntry::fromCaption(caption) == entry))
            fault("entry differs from its caption typed in again");
        if (fieldsSize(entry.fields()) > caption.size() + 1)
            fault("fields longer than their entry");
    }
    // The line as a caption typed in place: shown exactly as typed.
    const ProxyEntry typed = ProxyEntry::fromCaption(line);
    if (typed.caption() != line)
        fault("a typed caption does not show as typed");
    if (typed.protocol() == Protocol::Direct)
        fault("a typed caption named no proxy protocol");
    if (fieldsSize(typed.fields()) > line.size() + 1)
        fault("fields longer than their caption");
    return 0;
}
