#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace sievegate {

// Everything one probe reads. The texts are views: what they point to must
// outlive the probe.
struct ProbeInput {
    std::string_view URL;
    std::string_view Protocol;
    std::string_view Host;
    std::string_view Port;
    std::string_view Username;
    std::string_view Password;
    std::int32_t ConnectionTimeout = 0;
    std::int32_t ResponseTimeout = 0;
    std::string_view UserAgent;
};

// One probe as a coroutine on the caller's executor, so that one io_context can
// carry many probes at once. Completes with the decoded page or ErrorMarker and
// the failure message; expected network failures never throw.
boost::asio::awaitable<std::string> RunProbe(const ProbeInput& input);

} // namespace sievegate
