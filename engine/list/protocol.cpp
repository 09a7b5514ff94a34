/*
 * Maps protocols to their scheme words and back. The reverse lookup compares with protocolName's
 * own results, so both directions share one table.
 */
#include "engine/list/protocol.h"

namespace sievegate {

std::string_view protocolName(Protocol protocol) {
    switch (protocol) {
    case Protocol::Http:
        return "http";
    case Protocol::Socks4:
        return "socks4";
    case Protocol::Socks4a:
        return "socks4a";
    case Protocol::Socks5:
        return "socks5";
    case Protocol::Direct:
        // Direct has no scheme word, so it leaves the switch for the empty result.
        break;
    }
    return {};
}

Protocol protocolNamed(std::string_view name) {
    for (Protocol each : {Protocol::Http, Protocol::Socks4, Protocol::Socks4a, Protocol::Socks5})
        if (name == protocolName(each))
            return each;
    return Protocol::Direct;
}

} // namespace sievegate
