#pragma once

#include "engine/export/exportrow.h"
#include "engine/list/protocol.h"
#include "engine/list/proxyentry.h"

#include <string>

namespace sievegate {

// The proxy as a URL of the form curl -x takes:
// scheme://[user:password@]host:port. The schemes are http, socks4, socks4a and
// socks5h (SOCKS 5 with the proxy resolving names, as the probe used it).
// User name and password are percent-encoded but for RFC 3986's unreserved
// characters, and are written when either is set; a host with a ":" (an IPv6
// address) goes in brackets; the port is the number the probe connected to.
// protocol must not be Direct.
void appendProxyUrl(std::string& out, Protocol protocol, const ProxyFields& fields);

// The List format: a working row's proxy URL and LF. Nothing for any other
// row, nor for one the probe fetched through no proxy (protocol Direct, or no
// host). defaultProtocol stands for the protocol of an entry that names none.
void appendProxyUrlLine(std::string& out, const ExportRow& row, Protocol defaultProtocol);

} // namespace sievegate
