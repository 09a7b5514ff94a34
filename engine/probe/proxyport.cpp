/*
 * Turns a port text into a port number; an integer out of range wraps rather than falling back, so
 * "65616" gives 80, not defaultPort.
 */
#include "engine/probe/proxyport.h"

#include "engine/platform/integertext.h"

namespace sievegate {

std::uint16_t proxyPortNumber(std::string_view port, std::uint16_t defaultPort) {
    auto number = parseIntegerText(port);
    if (!number)
        return defaultPort;
    // Two's complement keeps the low 16 bits: 70000 -> 4464, -1 -> 65535.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(*number) & 0xffffu);
}

} // namespace sievegate
