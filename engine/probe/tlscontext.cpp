#include "engine/probe/tlscontext.h"

#include <boost/asio/ssl/context.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <memory>

namespace sievegate {

namespace {

std::unique_ptr<boost::asio::ssl::context> makeContext() {
    SSL_CTX* native = SSL_CTX_new(TLS_client_method());
    if (native == nullptr)
        return nullptr;
    // The context owns native from here on, also when a step below fails.
    auto context = std::make_unique<boost::asio::ssl::context>(native);
    // TLS 1.0 to 1.2. The system's security level stays as it is, so that policy
    // decides whether a 1.0 or 1.1 handshake may complete.
    if (SSL_CTX_set_min_proto_version(native, TLS1_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(native, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_cipher_list(native, "AES:ALL:!aNULL:!eNULL:+RC4:@STRENGTH") != 1 ||
        SSL_CTX_set_default_verify_paths(native) != 1)
        return nullptr;
    SSL_CTX_set_verify(native, SSL_VERIFY_PEER, nullptr);
    // One context serves every probe, but no probe may resume another's session.
    // A client only resumes a session that is set on its connection, which the
    // probe never does; switching the cache off makes sure nothing is kept. The
    // session ticket extension stays in the ClientHello (empty, as from a fresh
    // context), so the wire looks exactly like a first connection.
    SSL_CTX_set_session_cache_mode(native, SSL_SESS_CACHE_OFF);
    ERR_clear_error();
    return context;
}

} // namespace

boost::asio::ssl::context* probeTlsContext() {
    // Loading the system's trusted authorities costs milliseconds, so it happens
    // once; SSL_CERT_FILE and SSL_CERT_DIR are read at that moment.
    static const std::unique_ptr<boost::asio::ssl::context> context = makeContext();
    return context.get();
}

boost::asio::ssl::context* directTlsContext() {
    static boost::asio::ssl::context* const context = []() -> boost::asio::ssl::context* {
        SSL_CTX* native = SSL_CTX_new(TLS_client_method());
        if (native == nullptr)
            return nullptr;
        auto owned = std::make_unique<boost::asio::ssl::context>(native);
        if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
            SSL_CTX_set_default_verify_paths(native) != 1)
            return nullptr;
        SSL_CTX_set_verify(native, SSL_VERIFY_PEER, nullptr);
        ERR_clear_error();
        return owned.release();
    }();
    return context;
}

bool prepareTlsConnection(void* native, const std::string& host, bool ipv6Literal) {
    SSL* ssl = static_cast<SSL*>(native);
    unsigned char address[16];
    bool ipLiteral = ipv6Literal || inet_pton(AF_INET, host.c_str(), address) == 1;
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (ipLiteral) {
        // Server name indication carries host names only (RFC 6066, 3); an
        // address literal is checked against the certificate's IP entries.
        return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    }
    return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
           X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1;
}

std::string tlsErrorText(unsigned long code) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace sievegate
