/*
 * Starts the servers whose programs are installed and collects the names of the others in
 * m_missing; the members of a missing program stay unset, so a test must check before using them.
 * The certificates are made from m_folder, which therefore has to be constructed first.
 */
#include "tests/support/realservers/realservers.h"

namespace sievegate::testsupport {

RealServers::RealServers(const ProxyFace& danteFace) : m_certificates(m_folder) {
    // Records a name at each failed lookup, so it is called once per program.
    auto installed = [&](const char* program) {
        if (!findProgram(program).empty())
            return true;
        m_missing.push_back(program);
        return false;
    };
    if (installed("nginx"))
        origin = std::make_unique<NginxOrigin>(m_folder, m_certificates);
    if (installed("squid")) {
        squid = std::make_unique<SquidProxy>(m_folder, "squid");
        // Asked only when squid is there; without squid, htpasswd is not reported as missing.
        if (installed("htpasswd"))
            squidWithAuth =
                std::make_unique<SquidProxy>(m_folder, "squid-auth", proxyUser, proxyPassword);
    }
    if (installed("tinyproxy"))
        tinyproxy = std::make_unique<TinyproxyServer>(m_folder);
    if (installed("danted"))
        dante = std::make_unique<DanteServer>(m_folder, "dante", danteFace);
    if (installed("microsocks")) {
        microsocks = std::make_unique<MicrosocksServer>(m_folder, "microsocks");
        microsocksWithAuth = std::make_unique<MicrosocksServer>(m_folder, "microsocks-auth",
                                                                proxyUser, proxyPassword);
    }
}

RealServers::~RealServers() = default;

} // namespace sievegate::testsupport
