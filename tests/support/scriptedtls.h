#pragma once

#include "tests/support/scriptedpeer.h"

#include <string>
#include <string_view>

namespace sievegate::testsupport {

// A self-signed certificate for "origin.test", 127.0.0.1 and ::1, made in
// memory once per process. trustIt() writes it to a file and points
// SSL_CERT_FILE at it, so it must run before the first TLS probe of the process.
class ScriptedTlsIdentity {
public:
    static ScriptedTlsIdentity& instance();
    void trustIt();
    void* serverContext() const { return m_context; } // SSL_CTX*

private:
    ScriptedTlsIdentity();
    void* m_context = nullptr;
    std::string m_certificatePem;
};

// Runs the server side of a TLS handshake on the connection, reads one request
// header and answers with response, then closes the TCP connection without
// close_notify. Returns the decrypted request, or "" when the handshake fails.
std::string serveTls(PeerConnection& connection, std::string_view response);

} // namespace sievegate::testsupport
