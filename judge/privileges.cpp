/*
 * Looks a user up by name and moves the process to that user's ids, stopping at the first step
 * that fails with a text that names it.
 */
#include "judge/privileges.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace sievegate::judge {

std::string becomeUser(const std::string& user) {
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwnam_r(user.c_str(), &entry, scratch.data(), scratch.size(), &found);
    // An unknown name is no error for getpwnam_r: it returns 0 and leaves found null.
    if (error != 0 || found == nullptr)
        return "no user \"" + user + "\"" + (error ? std::string(": ") + std::strerror(error) : "");
    const uid_t uid = found->pw_uid;
    const gid_t gid = found->pw_gid;
    auto failed = [](const char* step) { return std::string(step) + ": " + std::strerror(errno); };
    // The supplementary groups first: they can be changed only while root.
    if (setgroups(1, &gid) != 0)
        return failed("setgroups");
    if (setgid(gid) != 0)
        return failed("setgid");
    // Last of the three, since the group calls need the rights that this one gives up.
    if (setuid(uid) != 0)
        return failed("setuid");
    if (getuid() != uid || geteuid() != uid || getgid() != gid || getegid() != gid)
        return "the user or group did not change";
    // Both calls have to fail. When the target is root itself the test is skipped, as they would
    // succeed.
    if (uid != 0 && (setuid(0) == 0 || seteuid(0) == 0))
        return "root could be taken back after becoming " + user;
    return {};
}

} // namespace sievegate::judge
