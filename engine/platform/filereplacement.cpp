#include "engine/platform/filereplacement.h"

#include "engine/platform/fileio.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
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

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

FileReplacement::FileReplacement(const std::string& path)
    : m_path(path), m_target(followLinks(path)), m_folder(folderOf(m_target)) {
    // Beside the target, so that the rename stays on one file system and is atomic.
    // O_EXCL keeps two writers from sharing a name.
    static std::atomic<unsigned> counter{0};
    for (;;) {
        m_temporaryPath = m_folder + "/.sievegate-" + std::to_string(::getpid()) + "-" +
                          std::to_string(counter++) + ".tmp";
        // 0666 lets the umask decide, as for any newly created file.
        m_file.reset(
            ::open(m_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (m_file.valid())
            break;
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
