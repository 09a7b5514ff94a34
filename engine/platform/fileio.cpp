#include "engine/platform/fileio.h"

#include "engine/platform/filedescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

void refuseAllButSmallRegularFiles(const struct stat& info, const std::string& path,
                                   std::size_t limit) {
    if (S_ISDIR(info.st_mode))
        throwFileError("Cannot open file", path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throwNotRegularFile("Cannot open file", path);
    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > limit)
        throwFileError("Cannot read file", path, EFBIG);
}

} // namespace

void throwFileError(const char* what, const std::string& path, int errorNumber) {
    throw FileError(std::string(what) + " \"" + path + "\". " + std::strerror(errorNumber),
                    errorNumber);
}

void throwNotRegularFile(const char* what, const std::string& path) {
    throw FileError(std::string(what) + " \"" + path + "\". Not a regular file",
                    notRegularFileError);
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

std::string readSmallFile(const std::string& path, std::size_t limit) {
    // Looked at before it is opened, as opening some devices already does
    // something (a serial line raises its modem lines). Looked at again once
    // open, in case the file was swapped meanwhile; O_NONBLOCK keeps that open
    // from waiting for a writer when a FIFO was swapped in.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throwFileError("Cannot open file", path, errno);
    refuseAllButSmallRegularFiles(info, path, limit);
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid())
        throwFileError("Cannot open file", path, errno);
    if (::fstat(file.get(), &info) != 0)
        throwFileError("Cannot open file", path, errno);
    refuseAllButSmallRegularFiles(info, path, limit);

    // The size is not trusted: a file that grows meanwhile, or one of /proc that
    // tells 0, is read to its end all the same, but never past one byte over the
    // limit.
    const std::size_t ceiling = limit + 1;
    std::string content(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) {
            if (used >= ceiling)
                break;
            content.resize(std::min(ceiling, used * 2));
        }
        const ssize_t got = ::read(file.get(), content.data() + used, content.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("Cannot read file", path, errno);
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > limit)
        throwFileError("Cannot read file", path, EFBIG);
    content.resize(used);
    content.shrink_to_fit();
    return content;
}

std::string readAll(int fd, const std::string& name) {
    std::string content;
    readRest(fd, content, name);
    return content;
}

} // namespace sievegate
