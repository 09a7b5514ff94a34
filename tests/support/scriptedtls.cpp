/*
 * Generates one self-signed certificate per process and uses it to play a TLS server that gives a
 * canned answer to one request. The constructor builds and signs the certificate, keeps its PEM
 * text for trustIt() and loads certificate and key into an SSL_CTX that serveTls() shares across
 * connections. A client that verifies certificates accepts the handshake only if it trusts this
 * certificate, so trustIt() has to come before the client loads its trust store.
 */
#include "tests/support/scriptedtls.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace sievegate::testsupport {

namespace {

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is passed as both issuer and subject because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr)
        throw std::runtime_error("certificate extension");
    // X509_add_ext stores a copy, so the extension is still ours to free; -1 appends it.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

} // namespace

ScriptedTlsIdentity& ScriptedTlsIdentity::instance() {
    static ScriptedTlsIdentity identity;
    return identity;
}

ScriptedTlsIdentity::ScriptedTlsIdentity() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (key == nullptr || certificate == nullptr)
        throw std::runtime_error("test key");
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Starting an hour in the past tolerates small clock differences; the end is 3600 * 24 * 30 =
    // 2,592,000 seconds ahead, or 30 days.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600L * 24 * 30);
    // This points into the certificate, so adding the entry edits the subject in place and the
    // name must not be freed.
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("origin.test"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, key);
    addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, NID_subject_alt_name, "DNS:origin.test,IP:127.0.0.1,IP:::1");
    // Signing comes last because the signature covers every field and extension set above.
    if (X509_sign(certificate, key, EVP_sha256()) == 0)
        throw std::runtime_error("test certificate");

    BIO* memory = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(memory, certificate);
    char* data = nullptr;
    long size = BIO_get_mem_data(memory, &data);
    // data points into the BIO's own buffer, so it is copied before BIO_free.
    m_certificatePem.assign(data, static_cast<std::size_t>(size));
    BIO_free(memory);

    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, certificate);
    SSL_CTX_use_PrivateKey(context, key);
    m_context = context;
    X509_free(certificate);
    EVP_PKEY_free(key);
}

void ScriptedTlsIdentity::trustIt() {
    auto file = std::filesystem::temp_directory_path() /
                ("sievegate-scripted-ca-" + std::to_string(::getpid()) + ".pem");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // variable names it.
    std::ofstream(file, std::ios::binary) << m_certificatePem;
    ::setenv("SSL_CERT_FILE", file.c_str(), 1);
}

std::string serveTls(PeerConnection& connection, std::string_view response) {
    namespace net = boost::asio;
    SSL_CTX* native = static_cast<SSL_CTX*>(ScriptedTlsIdentity::instance().serverContext());
    // The asio context frees its handle when destroyed; the extra reference keeps the shared
    // SSL_CTX alive for later calls.
    SSL_CTX_up_ref(native);
    net::ssl::context context(native);
    net::ssl::stream<net::ip::tcp::socket&> stream(connection.socket(), context);
    boost::system::error_code ec;
    stream.handshake(net::ssl::stream_base::server, ec);
    if (ec)
        return {};
    std::string request;
    char chunk[4096];
    // Searching the whole request finds a blank line split across two reads, such as "\r\n" and
    // then "\r\n".
    while (request.find("\r\n\r\n") == std::string::npos) {
        std::size_t n = stream.read_some(net::buffer(chunk), ec);
        request.append(chunk, n);
        if (ec)
            return request;
    }
    net::write(stream, net::buffer(response), ec);
    connection.close();
    return request;
}

} // namespace sievegate::testsupport
