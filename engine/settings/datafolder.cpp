/*
 * Finds the folder for the program's settings by trying things out on the file system. The
 * program's own folder wins if a probe file can be created in it; otherwise a path is built from
 * the user's configuration folder, which comes from the environment or, failing that, the password
 * database. Only this second way creates folders.
 */
#include "engine/settings/datafolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sievegate {

namespace {

// An empty name becomes "/", the root folder.
std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // The call also returns 0 when the user has no entry, and only a null result tells. pw_dir
    // points into buffer, so it is copied into the returned string before buffer goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir)
        return result->pw_dir;
    return "/";
}

} // namespace

bool isFolderWritable(const std::string& folder) {
    const std::string name = withSlash(folder) + "chk.tmp";
    // O_EXCL makes open fail on an existing file, so the unlink below removes only what this call
    // created.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::unlink(name.c_str());
    ::close(fd);
    return true;
}

std::string userConfigFolder() {
    // The XDG rules ignore an empty or relative XDG_CONFIG_HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return config;
    std::string home = homeFolder();
    if (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // A home of "/" gives "/.config", not "//.config".
    return (home == "/" ? "" : home) + "/.config";
}

std::string chooseDataFolder(const std::string& programFolder, std::string_view companyName,
                             std::string_view productName) {
    if (isFolderWritable(programFolder))
        return withSlash(programFolder);
    return userDataFolder(companyName, productName);
}

std::string userDataFolder(std::string_view companyName, std::string_view productName) {
    const std::string config = userConfigFolder();
    // Unlike a Windows application-data folder, ~/.config may not exist yet on a
    // fresh account; the XDG rules ask for it to be made, private to the user.
    ::mkdir(config.c_str(), 0700);
    // mkdir makes one level only, so the parent comes first; a folder already there just makes the
    // call fail, which changes nothing.
    const std::string company = config + "/" + std::string(companyName);
    ::mkdir(company.c_str(), 0777);
    const std::string product = company + "/" + std::string(productName);
    ::mkdir(product.c_str(), 0777);
    return product + "/";
}

} // namespace sievegate
