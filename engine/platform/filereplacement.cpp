#include "engine/platform/filereplacement.h"

#include "engine/platform/fileio.h"

#include "engine/platform/filedescriptor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sievegate {

namespace {

// The kernel's own limit on links followed in one lookup (MAXSYMLINKS).
constexpr int maxLinksFollowed = 40;

// The file that path leads to once symbolic links are followed: path itself when
// it is no link or does not exist yet. A link to a missing file leads to that
// file, which the replacement then creates. Only the last part of the path
// matters: the rename goes through linked folders like any other.
std::string followLinks(const std::string& path) {
    namespace fs = std::filesystem;
    std::string target = path;
    for (int followed = 0;; ++followed) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return target;
        if (followed == maxLinksFollowed)
            throwFileError("Cannot create file", path, ELOOP);
        std::error_code error;
        const fs::path link = fs::read_symlink(target, error);
        if (error)
            throwFileError("Cannot create file", path, error.value());
        target = (link.is_absolute() ? link : fs::path(target).parent_path() / link).string();
    }
}

constexpr std::string_view temporaryPrefix = ".sievegate-";
constexpr std::string_view temporarySuffix = ".tmp";

// A name FileReplacement gives its temporary files: ".sievegate-PID-N.tmp".
bool isTemporaryName(std::string_view name) {
    if (!name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix))
        return false;
    name.remove_prefix(temporaryPrefix.size());
    name.remove_suffix(temporarySuffix.size());
    const std::size_t dash = name.find('-');
    const auto allDigits = [](std::string_view part) {
        return !part.empty() &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string_view::npos && allDigits(name.substr(0, dash)) &&
           allDigits(name.substr(dash + 1));
}

// A whole-file lock of an open description (OFD): it belongs to the open file,
// not to the process, so no other descriptor of this process drops it, and the
// kernel lets it go when the writer ends, however it ends (SIGKILL included).
bool lockWholeFile(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Removes the temporary files that interrupted saves left in folder. A writer
// holds a lock on its temporary file for as long as it writes, so a file that can
// be locked has no live writer: in this process, another one, in another PID
// namespace or on another machine sharing the folder, where the PID in the name
// would tell nothing. The lock is taken right after the file is made, so a file
// that was changed in the last minute is left for the next save as well; that
// covers the moment between the two. Nothing here fails the save.
void removeStaleTemporaryFiles(const std::string& folder) {
    constexpr auto minimumAge = std::chrono::minutes(1);
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO of that name is not
        // followed or waited on, and the check below leaves it alone.
        FileDescriptor file(
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info {};
        if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const auto changed = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) +
                std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        if (now - changed < minimumAge || !lockWholeFile(file.get(), F_RDLCK))
            continue;
        ::unlink(path.c_str());
    }
    ::closedir(listing);
}

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

FileReplacement::FileReplacement(const std::string& path)
    : m_path(path), m_target(followLinks(path)), m_folder(folderOf(m_target)) {
    // Only a regular file is replaced. Renaming over a device (-o /dev/null run
    // by root, a settings file linked to /dev/zero) would put a plain file in its
    // place for every program on the machine; a FIFO or a socket would lose its
    // reader. A folder fails the same way, before anything is written.
    struct stat existing {};
    if (::stat(m_target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode))
            fail("Cannot create file", EISDIR);
        throwNotRegularFile("Cannot create file", m_path);
    }
    removeStaleTemporaryFiles(m_folder);
    // Beside the target, so that the rename stays on one file system and is atomic.
    // O_EXCL keeps two writers from sharing a name.
    static std::atomic<unsigned> counter{0};
    for (;;) {
        m_temporaryPath = m_folder + "/.sievegate-" + std::to_string(::getpid()) + "-" +
                          std::to_string(counter++) + ".tmp";
        // 0666 lets the umask decide, as for any newly created file.
        m_file.reset(
            ::open(m_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (m_file.valid()) {
            // Marks the file as being written (removeStaleTemporaryFiles) until the
            // rename is done: the lock belongs to the open description, which the
            // second descriptor keeps open after the first one's checked close. On
            // a file system without locks nobody can lock the file, so nobody
            // removes it either.
            (void)lockWholeFile(m_file.get(), F_WRLCK);
            m_writing.reset(::fcntl(m_file.get(), F_DUPFD_CLOEXEC, 0));
            break;
        }
        if (errno != EEXIST) {
            m_temporaryPath.clear();
            fail("Cannot create file", errno);
        }
    }
    // A replaced file keeps its permissions. A file system without permission bits
    // refuses fchmod; the save goes on there, as the bits would not be kept anyway.
    struct stat info {};
    if (::stat(m_target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        (void)::fchmod(m_file.get(), info.st_mode & 07777);
}

FileReplacement::~FileReplacement() {
    m_file.reset();
    if (!m_committed && !m_temporaryPath.empty())
        ::unlink(m_temporaryPath.c_str());
    m_writing.reset();
}

void FileReplacement::write(std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(m_file.get(), data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write file", errno);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

void FileReplacement::commit() {
    if (::fsync(m_file.get()) != 0)
        fail("Cannot write file", errno);
    // close() reports what a delayed write could not do, so its result counts.
    if (::close(m_file.release()) != 0)
        fail("Cannot write file", errno);
    if (::rename(m_temporaryPath.c_str(), m_target.c_str()) != 0)
        fail("Cannot create file", errno);
    m_committed = true;
    m_writing.reset();
    syncFolder();
}

void FileReplacement::syncFolder() const {
    // The new content is in place whatever happens here. A folder that may be
    // written but not read, or a file system that cannot sync folders (EINVAL),
    // only loses the crash safety of the rename, so neither is reported; an I/O
    // error is.
    FileDescriptor folder(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid() && ::fsync(folder.get()) != 0 && errno != EINVAL)
        fail("Cannot write file", errno);
}

void FileReplacement::fail(const char* what, int errorNumber) const {
    throwFileError(what, m_path, errorNumber);
}

void replaceFile(const std::string& path, std::string_view content) {
    FileReplacement file(path);
    file.write(content);
    file.commit();
}

} // namespace sievegate
