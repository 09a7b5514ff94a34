/*
 * Runs danted on one free loopback port. The constructor finds the program, makes the server's
 * folder and gives launch() a callback, which writes danted.conf for the port at hand and returns
 * the command. A retried start calls it again, so the file matches the new port.
 */
#include "tests/support/realservers/danteserver.h"

#include "tests/support/realservers/tempfolder.h"

#include <stdexcept>
#include <unistd.h>

namespace sievegate::testsupport {

DanteServer::DanteServer(const TempFolder& folder, const std::string& name, const ProxyFace& face) {
    const std::filesystem::path dir = folder.path() / name;
    const std::filesystem::path output = dir / "danted.log";
    const std::string danted = findProgram("danted").string();
    if (danted.empty())
        throw std::runtime_error("danted is not installed");
    // The folder must exist before launch(), since the child creates danted.log in it but no
    // folders.
    std::filesystem::create_directories(dir);

    // As root, danted works as nobody and takes root back only where it must;
    // started by another user it stays that user.
    const std::string users =
        ::geteuid() == 0 ? "user.privileged: root\nuser.unprivileged: nobody\n" : "";

    launch("danted", {{false}}, output, [&](const std::vector<std::uint16_t>& p) {
        const std::string config =
            "logoutput: stderr\n"
            "internal: 127.0.0.1 port = " +
            std::to_string(p[0]) +
            "\n"
            "external: " +
            (face.outgoingAddress.empty() ? std::string("127.0.0.1") : face.outgoingAddress) +
            "\n"
            "clientmethod: none\n"
            "socksmethod: none\n" +
            users +
            "client pass {\n"
            "  from: 127.0.0.0/8 to: 0.0.0.0/0\n"
            "}\n"
            "socks pass {\n"
            "  from: 127.0.0.0/8 to: 0.0.0.0/0\n"
            "  command: connect\n"
            "  protocol: tcp\n"
            "}\n";
        const std::string file = folder.write(name + "/danted.conf", config).string();
        // Without -D danted stays in the foreground, so the pid that launch() watches is the
        // server's own.
        return std::vector<std::string>{danted, "-f", file, "-p", (dir / "danted.pid").string()};
    });
}

} // namespace sievegate::testsupport
