#pragma once

#include "tests/support/realservers/danteserver.h"
#include "tests/support/realservers/microsocksserver.h"
#include "tests/support/realservers/nginxorigin.h"
#include "tests/support/realservers/squidproxy.h"
#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realservers/testcertificates.h"
#include "tests/support/realservers/tinyproxyserver.h"

#include <memory>
#include <string>
#include <vector>

namespace sievegate::testsupport {

// Every real server the probe is tested against, started on free loopback ports
// in one temporary folder and stopped (folder removed) when the object goes:
// nginx as the origin, squid with and without Basic authentication, tinyproxy,
// danted, and microsocks with and without a user name. A server whose program is
// not installed is left out (its pointer stays empty and missing() names it);
// one that is installed but fails to start is an error.
class RealServers {
    // Declared first so that it is made before and removed after the servers.
    TempFolder m_folder;
    TestCertificates m_certificates;
    std::vector<std::string> m_missing;

public:
    static constexpr const char* proxyUser = "prober";
    static constexpr const char* proxyPassword = "s3cret:pw";

    // danteFace: where danted's outgoing connections come from. danted binds
    // each of them to its external address first (127.0.0.1 unless the face
    // names another), so a load that holds many of 127.0.0.1's ports can leave
    // it none; an address of its own keeps its ports apart.
    explicit RealServers(const ProxyFace& danteFace = {});
    ~RealServers();

    // The folder that holds every server's configuration, logs and certificates.
    const std::filesystem::path& folder() const { return m_folder.path(); }
    // The test CA's certificate file, for SSL_CERT_FILE.
    std::string caFile() const { return m_certificates.caFile().string(); }
    // The programs that are not installed, as "nginx", "squid", ...
    const std::vector<std::string>& missing() const { return m_missing; }

    std::unique_ptr<NginxOrigin> origin;
    std::unique_ptr<SquidProxy> squid;
    std::unique_ptr<SquidProxy> squidWithAuth;
    std::unique_ptr<TinyproxyServer> tinyproxy;
    std::unique_ptr<DanteServer> dante;
    std::unique_ptr<MicrosocksServer> microsocks;
    std::unique_ptr<MicrosocksServer> microsocksWithAuth;
};

} // namespace sievegate::testsupport
