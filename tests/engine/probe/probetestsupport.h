#pragma once

#include "engine/probe/probe.h"
#include "engine/settings/settingsvalues.h"

#include <cstdint>
#include <string>

namespace sievegate::testsupport {

inline constexpr const char* TestAgent = "TestAgent/1.0";
inline constexpr const char* AcceptLine =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n";
inline constexpr const char* OkResponse = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

inline SettingsValues ProbeSettings(std::int32_t connectMs = 2000, std::int32_t readMs = 2000,
                                    std::string userAgent = TestAgent) {
    SettingsValues settings;
    settings.ConnectionTimeout = connectMs;
    settings.ResponseTimeout = readMs;
    settings.UserAgent = std::move(userAgent);
    return settings;
}

inline std::string Failure(const std::string& message) {
    return std::string(ErrorMarker) + message;
}

inline std::string LoopbackUrl(std::uint16_t port, const std::string& path = "/") {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// Replaces every "{port}" in text with port.
inline std::string WithPort(std::string text, std::uint16_t port) {
    const std::string key = "{port}";
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at))
        text.replace(at, key.size(), std::to_string(port));
    return text;
}

} // namespace sievegate::testsupport
