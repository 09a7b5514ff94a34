/*
 * Writes a tinyproxy configuration and starts the program with it on a loopback port. The
 * constructor settles what does not depend on the port first, namely the folder, the program and
 * the user to run as. The callback given to launch then adds the port and the settings from face,
 * writes the file and returns the command line.
 */
#include "tests/support/realservers/tinyproxyserver.h"

#include "tests/support/realservers/tempfolder.h"

#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace sievegate::testsupport {

TinyproxyServer::TinyproxyServer(const TempFolder& folder, const std::string& name,
                                 const ProxyFace& face) {
    const std::filesystem::path dir = folder.path() / name;
    const std::filesystem::path output = dir / "tinyproxy.log";
    const std::string tinyproxy = findProgram("tinyproxy").string();
    if (tinyproxy.empty())
        throw std::runtime_error("tinyproxy is not installed");
    std::filesystem::create_directories(dir);

    // Started as root, tinyproxy works as nobody (it warns when told no user).
    std::string user;
    // User and group are looked up separately, so a system that has nobody but no nogroup still
    // gets its User line.
    if (::geteuid() == 0 && ::getpwnam("nobody") != nullptr)
        user = "User nobody\n";
    if (::geteuid() == 0 && ::getgrnam("nogroup") != nullptr)
        user += "Group nogroup\n";

    launch("tinyproxy", {{false}}, output, [&](const std::vector<std::uint16_t>& p) {
        // No "ConnectPort" line: tinyproxy then allows CONNECT to any port.
        std::string config = "Port " + std::to_string(p[0]) +
                             "\n"
                             "Listen 127.0.0.1\n"
                             "Timeout 60\n"
                             "MaxClients 256\n"
                             "Allow 127.0.0.1\n"
                             "LogLevel Warning\n" +
                             user;
        config += face.revealing ? "DisableViaHeader No\n" : "DisableViaHeader Yes\n";
        // Bind sets the address that outgoing connections come from; the Listen line above is for
        // incoming ones.
        if (!face.outgoingAddress.empty())
            config += "Bind " + face.outgoingAddress + "\n";
        const std::string file = folder.write(name + "/tinyproxy.conf", config).string();
        // -d keeps tinyproxy in the foreground, as a child that can be watched and stopped.
        return std::vector<std::string>{tinyproxy, "-d", "-c", file};
    });
}

} // namespace sievegate::testsupport
