#pragma once

#include <string>

namespace boost::asio::ssl {
class context;
}

namespace sievegate {

// The TLS client context all probes share, set up on first use; nullptr when it
// cannot be set up.
boost::asio::ssl::context* probeTlsContext();

// Prepares one connection of ctx: server name indication and the name (or
// address) the certificate must carry. native is the connection's SSL*.
bool prepareTlsConnection(void* native, const std::string& host, bool ipv6Literal);

// The OpenSSL text of an error code, in ERR_error_string form.
std::string tlsErrorText(unsigned long code);

} // namespace sievegate
