/*
 * Sets up and starts one squid instance that listens on 127.0.0.1. The constructor makes the
 * instance's folder, builds the access rules (with a password file when a user name is given) and
 * hands the folder to the user squid will run as. It then calls launch with a callback that turns
 * the chosen port into squid.conf and the command line. The change of owner has to come before the
 * launch, because squid writes its log and pid file as that user.
 */
#include "tests/support/realservers/squidproxy.h"

#include "tests/support/realservers/tempfolder.h"

#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace sievegate::testsupport {

namespace {

// squid refuses to run as root and switches to its effective user (Debian:
// "proxy"), which must be able to write the instance's log and pid files.
void handOver(const std::filesystem::path& dir, const std::string& user) {
    // Changing a file's owner takes root. Started by an ordinary user, squid keeps running as that
    // user, who made these files.
    if (::geteuid() != 0)
        return;
    const passwd* pw = ::getpwnam(user.c_str());
    if (pw == nullptr)
        return;
    ::chown(dir.c_str(), pw->pw_uid, pw->pw_gid);
    // The iterator yields what is inside dir but not dir itself, which is why dir is changed
    // separately above.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        ::chown(entry.path().c_str(), pw->pw_uid, pw->pw_gid);
}

// The result goes both to handOver and into cache_effective_user; the two must name the same user,
// or squid could not write to its folder.
std::string effectiveUser() {
    return ::getpwnam("proxy") ? "proxy" : "nobody";
}

} // namespace

SquidProxy::SquidProxy(const TempFolder& folder, const std::string& name, const std::string& user,
                       const std::string& password, const ProxyFace& face) {
    const std::filesystem::path dir = folder.path() / name;
    const std::filesystem::path output = dir / "squid.log";
    const std::string squid = findProgram("squid").string();
    if (squid.empty())
        throw std::runtime_error("squid is not installed");
    std::filesystem::create_directories(dir);

    // Either form of access is placed after the line that defines testclients and before "deny
    // all": squid takes the first http_access rule that matches.
    std::string access = "http_access allow testclients\n";
    if (!user.empty()) {
        const std::string htpasswd = findProgram("htpasswd").string();
        const std::filesystem::path helper = "/usr/lib/squid/basic_ncsa_auth";
        if (htpasswd.empty() || !std::filesystem::exists(helper))
            throw std::runtime_error("htpasswd or basic_ncsa_auth is missing");
        const std::string users = (dir / "users").string();
        // -b takes the password from the arguments instead of prompting, -c creates the file and
        // -B hashes with bcrypt.
        if (ChildProcess::run({htpasswd, "-b", "-c", "-B", users, user, password}, output) != 0)
            throw std::runtime_error("htpasswd failed");
        // The conditions on one http_access line must all hold, so a client needs both a loopback
        // address and a valid login.
        access = "auth_param basic program " + helper.string() + " " + users +
                 "\n"
                 "auth_param basic children 2 startup=1 idle=1\n"
                 "auth_param basic realm Sievegate test proxy\n"
                 "acl authenticated proxy_auth REQUIRED\n"
                 "http_access allow testclients authenticated\n";
    }
    const std::string owner = effectiveUser();
    // The run folder and the log are made before handOver so that they change owner with the rest.
    std::filesystem::create_directories(dir / "run");
    folder.write(name + "/squid.log", "");
    handOver(dir, owner);

    launch("squid", {{false}}, output, [&](const std::vector<std::uint16_t>& p) {
        const std::string d = dir.string();
        const std::string lines[] = {
            "http_port 127.0.0.1:" + std::to_string(p[0]),
            "acl testclients src 127.0.0.1/32 ::1",
            access + "http_access deny all",
            "cache_effective_user " + owner,
            "cache deny all",
            "cache_mem 4 MB",
            "pid_filename " + d + "/run/squid.pid",
            "cache_log " + output.string(),
            "access_log none",
            "cache_store_log none",
            "netdb_filename none",
            "logfile_rotate 0",
            "coredump_dir " + d,
            "visible_hostname proxy.test",
            "pinger_enable off",
            "icp_port 0",
            "htcp_port 0",
            face.revealing ? "forwarded_for on" : "forwarded_for delete",
            face.revealing ? "via on" : "via off",
            face.outgoingAddress.empty() ? "" : "tcp_outgoing_address " + face.outgoingAddress,
            // The default waits 30 s for open connections before it exits.
            "shutdown_lifetime 0 seconds",
            // squid's own DNS client: its sockets stay on loopback too, and names
            // come from the hosts file (the test one under scripts/test.sh).
            "udp_incoming_address 127.0.0.1",
            "udp_outgoing_address 127.0.0.1",
            "dns_nameservers 127.0.0.1",
            "hosts_file /etc/hosts",
        };
        std::string config;
        // An entry left empty, as when no outgoing address is given, becomes a blank line in the
        // file.
        for (const std::string& line : lines)
            config += line + "\n";
        const std::string file = folder.write(name + "/squid.conf", config).string();
        // -N keeps squid from going into the background, so the started process is the server
        // itself.
        return std::vector<std::string>{squid, "-N", "-f", file};
    });
}

} // namespace sievegate::testsupport
