#pragma once

#include <string>
#include <string_view>

namespace sievegate {

struct ProbeUrl;

// RFC 4648 Base64 of the bytes of text.
std::string base64Text(std::string_view text);

// The request bytes the probe sends; every line ends with CR LF and the header
// block with an empty line. An empty userAgent sends no User-Agent header.

// GET in origin form: directly, through SOCKS, or inside a CONNECT tunnel.
std::string originRequest(const ProbeUrl& url, std::string_view userAgent);

// GET in absolute form to an HTTP proxy, with Basic proxy credentials (always
// sent, a single colon when both parts are empty).
std::string proxyRequest(const ProbeUrl& url, std::string_view userAgent, std::string_view username,
                         std::string_view password);

// CONNECT to an HTTP proxy that opens a tunnel to the URL's host and port.
std::string connectRequest(const ProbeUrl& url, std::string_view userAgent,
                           std::string_view username, std::string_view password);

} // namespace sievegate
