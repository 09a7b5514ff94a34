/*
 * Runs microsocks on one free loopback port, with its whole setup on the command line, which is
 * built anew for each port that launch() tries.
 */
#include "tests/support/realservers/microsocksserver.h"

#include "tests/support/realservers/tempfolder.h"

#include <stdexcept>

namespace sievegate::testsupport {

MicrosocksServer::MicrosocksServer(const TempFolder& folder, const std::string& name,
                                   const std::string& user, const std::string& password,
                                   const ProxyFace& face) {
    const std::string microsocks = findProgram("microsocks").string();
    if (microsocks.empty())
        throw std::runtime_error("microsocks is not installed");
    // The child creates its log in this folder, so it must exist before launch().
    std::filesystem::create_directories(folder.path() / name);
    launch("microsocks", {{false}}, folder.path() / name / "microsocks.log",
           [&](const std::vector<std::uint16_t>& p) {
               std::vector<std::string> command = {microsocks, "-i", "127.0.0.1", "-p",
                                                   std::to_string(p[0])};
               // -b binds outgoing connections to this address; without it the system chooses.
               if (!face.outgoingAddress.empty())
                   command.insert(command.end(), {"-b", face.outgoingAddress});
               // The user name decides: when it is empty, a password alone is ignored and clients
               // need not log in.
               if (!user.empty())
                   command.insert(command.end(), {"-u", user, "-P", password});
               return command;
           });
}

} // namespace sievegate::testsupport
