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
    if (::geteuid() != 0)
        return;
    const passwd* pw = ::getpwnam(user.c_str());
    if (pw == nullptr)
        return;
    ::chown(dir.c_str(), pw->pw_uid, pw->pw_gid);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        ::chown(entry.path().c_str(), pw->pw_uid, pw->pw_gid);
}

std::string effectiveUser() {
    return ::getpwnam("proxy") ? "proxy" : "nobody";
}

} // namespace

SquidProxy::SquidProxy(const TempFolder& folder, const std::string& name, const std::string& user,
                       const std::string& password) {
    const std::filesystem::path dir = folder.path() / name;
    const std::filesystem::path output = dir / "squid.log";
    const std::string squid = findProgram("squid").string();
    if (squid.empty())
        throw std::runtime_error("squid is not installed");
    std::filesystem::create_directories(dir);

    std::string access = "http_access allow localhost\n";
    if (!user.empty()) {
        const std::string htpasswd = findProgram("htpasswd").string();
        const std::filesystem::path helper = "/usr/lib/squid/basic_ncsa_auth";
        if (htpasswd.empty() || !std::filesystem::exists(helper))
            throw std::runtime_error("htpasswd or basic_ncsa_auth is missing");
        const std::string users = (dir / "users").string();
        if (ChildProcess::run({htpasswd, "-b", "-c", "-B", users, user, password}, output) != 0)
            throw std::runtime_error("htpasswd failed");
        access = "auth_param basic program " + helper.string() + " " + users +
                 "\n"
                 "auth_param basic children 2 startup=1 idle=1\n"
                 "auth_param basic realm Sievegate test proxy\n"
                 "acl authenticated proxy_auth REQUIRED\n"
                 "http_access allow localhost authenticated\n";
    }
    const std::string owner = effectiveUser();
    std::filesystem::create_directories(dir / "run");
    folder.write(name + "/squid.log", "");
    handOver(dir, owner);

    launch("squid", {{false}}, output, [&](const std::vector<std::uint16_t>& p) {
        const std::string d = dir.string();
        const std::string config = "http_port 127.0.0.1:" + std::to_string(p[0]) +
                                   "\n"
                                   "acl localhost src 127.0.0.1/32 ::1\n" +
                                   access +
                                   "http_access deny all\n"
                                   "cache_effective_user " +
                                   owner +
                                   "\n"
                                   "cache deny all\n"
                                   "cache_mem 4 MB\n"
                                   "pid_filename " +
                                   d +
                                   "/run/squid.pid\n"
                                   "cache_log " +
                                   output.string() +
                                   "\n"
                                   "access_log none\n"
                                   "cache_store_log none\n"
                                   "logfile_rotate 0\n"
                                   "coredump_dir " +
                                   d +
                                   "\n"
                                   "visible_hostname proxy.test\n"
                                   "pinger_enable off\n"
                                   "forwarded_for delete\n"
                                   "via off\n"
                                   "shutdown_lifetime 0 seconds\n"
                                   "dns_nameservers 127.0.0.1\n"
                                   "hosts_file /etc/hosts\n";
        const std::string file = folder.write(name + "/squid.conf", config).string();
        return std::vector<std::string>{squid, "-N", "-f", file};
    });
}

} // namespace sievegate::testsupport
