// Reading text files line by line: byte-order marks, strict UTF-8, the ANSI
// code page, and the three kinds of line end.
#include "engine/list/textlinereader.h"

#include "engine/list/listfiles.h"

#include "engine/platform/ansicodepage.h"
#include "engine/platform/textconversion.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sievegate {

namespace {

std::string quoted(const std::string& fileName) {
    return "\"" + fileName + "\"";
}

[[noreturn]] void throwSystemError(const char* what, const std::string& fileName, int error) {
    throw ListFileError(std::string(what) + " " + quoted(fileName) + ". " + std::strerror(error));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The whole file in one buffer. A plain read-only open takes no lock, so other
// programs keep reading and writing the file meanwhile.
std::string ReadWholeFile(const std::string& fileName) {
    FileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throwSystemError("Cannot open file", fileName, errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throwSystemError("Cannot open file", fileName, errno);
    if (S_ISDIR(info.st_mode))
        throwSystemError("Cannot open file", fileName, EISDIR);

    std::string content;
    content.resize(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 65536);
    std::size_t used = 0;
    for (;;) {
        if (used == content.size())
            content.resize(content.size() * 2);
        ssize_t got = ::read(file.get(), content.data() + used, content.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError("Cannot read file", fileName, errno);
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    content.resize(used);
    return content;
}

// The file's text decoded from encodingName to UTF-8.
std::string DecodeFile(std::string_view text, const char* encodingName,
                       const std::string& fileName) {
    std::string out;
    if (!ConvertToUtf8(text, encodingName, out))
        throw ListFileError("Cannot read file " + quoted(fileName) + ". The encoding " +
                            encodingName + " is not available.");
    return out;
}

} // namespace

std::string ReadTextFile(const std::string& fileName, TextEncoding encoding) {
    std::string content = ReadWholeFile(fileName);
    std::string_view text = content;

    // A byte-order mark chooses the encoding whatever the caller asked for. The
    // marked encoding is then taken as given: bytes that do not decode become
    // substitution characters rather than an error, since reading the file
    // again in another encoding would not help.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
        if (!IsValidUtf8(text))
            return DecodeFile(text, "UTF-8", fileName);
        content.erase(0, 3);
        return content;
    }
    if (text.starts_with("\xFF\xFE"))
        return DecodeFile(text.substr(2), "UTF-16LE", fileName);
    if (text.starts_with("\xFE\xFF"))
        return DecodeFile(text.substr(2), "UTF-16BE", fileName);
    if (encoding == TextEncoding::Utf8) {
        if (!IsValidUtf8(text))
            throw ListFileError("The file " + quoted(fileName) + " is not valid UTF-8.");
        return content;
    }
    std::string codePage = CodePageConverterName(UserAnsiCodePage());
    return DecodeFile(text, codePage.c_str(), fileName);
}

void ReadTextLines(const std::string& fileName, TextEncoding encoding,
                   std::vector<std::string>& lines) {
    std::string text = ReadTextFile(fileName, encoding);
    std::vector<std::string> result;
    ForEachLine(text, [&](std::string_view line) { result.emplace_back(line); });
    lines.swap(result);
}

} // namespace sievegate
