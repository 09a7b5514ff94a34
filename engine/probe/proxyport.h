#pragma once

#include <cstdint>
#include <string_view>

namespace sievegate {

// The proxy port a port text stands for: a 32-bit integer (parseIntegerText) taken
// modulo 65536, or defaultPort when the text is not an integer. "0" stays 0.
std::uint16_t proxyPortNumber(std::string_view port, std::uint16_t defaultPort);

} // namespace sievegate
