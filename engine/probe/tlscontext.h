#pragma once

#include <string>

namespace boost::asio::ssl {
class context;
}

namespace sievegate {

// The TLS client context all probes share, set up on first use; nullptr when it
// cannot be set up.
boost::asio::ssl::context* probeTlsContext();

// The TLS client context of the program's own requests, which go straight to a
// server rather than through a proxy (the maker's services, a list loaded from
// an address). Not the probe's: the probe must reach old servers, while these
// accept nothing below TLS 1.2 and keep OpenSSL's default ciphers; the server's
// certificate is checked against the system's trusted authorities. Set up on
// first use (SSL_CERT_FILE and SSL_CERT_DIR are read then) and never freed: a
// request that nobody waits for may still use it while the program ends.
// nullptr when it cannot be set up.
boost::asio::ssl::context* directTlsContext();

// Prepares one connection of ctx: server name indication and the name (or
// address) the certificate must carry. native is the connection's SSL*.
bool prepareTlsConnection(void* native, const std::string& host, bool ipv6Literal);

// The OpenSSL text of an error code, in ERR_error_string form.
std::string tlsErrorText(unsigned long code);

} // namespace sievegate
