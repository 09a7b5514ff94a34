#include "engine/platform/fileio.h"

#include "engine/platform/filedescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sievegate {

namespace {

// Appends what fd still holds to content, growing it geometrically.
void readRest(int fd, std::string& content, const std::string& name) {
    std::size_t used = content.size();
    if (content.capacity() > used)
        content.resize(content.capacity());
    for (;;) {
        if (used == content.size())
            content.resize(std::max<std::size_t>(content.size() * 2, 65536));
        const ssize_t got = ::read(fd, content.data() + used, content.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("Cannot read file", name, errno);
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    content.resize(used);
}

} // namespace

void throwFileError(const char* what, const std::string& path, int errorNumber) {
    throw FileError(std::string(what) + " \"" + path + "\". " + std::strerror(errorNumber),
                    errorNumber);
}

std::string readWholeFile(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        throwFileError("Cannot open file", path, errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throwFileError("Cannot open file", path, errno);
    if (S_ISDIR(info.st_mode))
        throwFileError("Cannot open file", path, EISDIR);

    std::string content;
    // One byte more than the size: the read that finds the end needs room.
    content.reserve(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 65536);
    readRest(file.get(), content, path);
    return content;
}

std::string readAll(int fd, const std::string& name) {
    std::string content;
    readRest(fd, content, name);
    return content;
}

} // namespace sievegate
