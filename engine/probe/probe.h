#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sievegate {

struct SettingsValues;

// A probe result starting with this marker is a failure; the message follows it.
inline constexpr std::string_view ErrorMarker = "###ERROR###";

// Fetches URL through the given proxy and returns the decoded page, or
// ErrorMarker + the failure message. Never throws for anything that goes wrong
// during the fetch. Safe to call on many threads at once.
// This form takes the process-wide settings snapshot when it starts.
std::string ProbeProxy(const std::string& URL, const std::string& Protocol,
                       const std::string& Host, const std::string& Port,
                       const std::string& Username, const std::string& Password);

// The same with the settings given by the caller.
std::string ProbeProxy(const std::string& URL, const std::string& Protocol,
                       const std::string& Host, const std::string& Port,
                       const std::string& Username, const std::string& Password,
                       const SettingsValues& settings);

// The proxy port a Port text stands for: a 32-bit integer (ParseIntegerText) taken
// modulo 65536, or defaultPort when the text is not an integer. "0" stays 0.
std::uint16_t ProxyPortNumber(std::string_view Port, std::uint16_t defaultPort);

} // namespace sievegate
