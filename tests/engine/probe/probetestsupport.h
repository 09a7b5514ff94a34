#pragma once

#include "tests/support/probeproxy.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

namespace sievegate {

// gtest shows an outcome by this instead of its bytes.
inline void PrintTo(const ProbeOutcome& outcome, std::ostream* out) {
    *out << (outcome.success ? "page \"" : "failure \"") << outcome.text << '"';
}

namespace testsupport {

inline constexpr const char* testAgent = "TestAgent/1.0";
inline constexpr const char* acceptLine =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n";
inline constexpr const char* okResponse = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// A probe of url through the proxy given (no host: fetched directly), with the
// tests' user agent and 2 s for each connection attempt and each read.
inline ProbeRequest testRequest(std::string url, std::string protocol = "http",
                                std::string host = {}, std::string port = {},
                                std::string username = {}, std::string password = {}) {
    ProbeRequest request;
    request.protocol = protocolNamed(protocol);
    request.host = std::move(host);
    request.port = std::move(port);
    request.username = std::move(username);
    request.password = std::move(password);
    request.url = std::move(url);
    request.connectTimeout = 2000;
    request.readTimeout = 2000;
    request.userAgent = testAgent;
    return request;
}

inline ProbeRequest withLimits(ProbeRequest request, std::int32_t connectMs, std::int32_t readMs) {
    request.connectTimeout = connectMs;
    request.readTimeout = readMs;
    return request;
}

inline ProbeOutcome page(std::string text) {
    return ProbeOutcome::page(std::move(text));
}

inline ProbeOutcome failure(std::string message) {
    return ProbeOutcome::failure(std::move(message));
}

inline std::string loopbackUrl(std::uint16_t port, const std::string& path = "/") {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// Replaces every "{port}" in text with port.
inline std::string withPort(std::string text, std::uint16_t port) {
    const std::string key = "{port}";
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at))
        text.replace(at, key.size(), std::to_string(port));
    return text;
}

} // namespace testsupport
} // namespace sievegate
