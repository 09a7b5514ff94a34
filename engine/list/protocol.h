#pragma once

#include <cstdint>
#include <string_view>

namespace sievegate {

// How a probe reaches the test URL. Direct: through no proxy at all, which is
// what a default protocol of any other name asks for.
enum class Protocol : std::uint8_t { Http, Socks4, Socks4a, Socks5, Direct };

// "http", "socks4", "socks4a", "socks5"; "" for Direct.
std::string_view protocolName(Protocol protocol);

// The protocol of a name written exactly ("socks5"); any other name is Direct.
// The settings' default protocol is read by this rule.
Protocol protocolNamed(std::string_view name);

} // namespace sievegate
