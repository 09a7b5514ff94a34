#include "engine/list/listfiles.h"

#include "engine/list/proxyentry.h"
#include "engine/list/proxylist.h"
#include "engine/list/textlinereader.h"
#include "engine/platform/hugepages.h"

#include <algorithm>
#include <atomic>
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

void AppendCsvField(std::string& out, std::string_view text, char separator) {
    bool needsQuotes = false;
    bool hasQuote = false;
    for (char c : text) {
        if (c == '"') {
            hasQuote = needsQuotes = true;
            break;
        }
        if (c == separator || c == '\r' || c == '\n')
            needsQuotes = true;
    }
    if (!needsQuotes) {
        out += text;
        return;
    }
    out += '"';
    if (!hasQuote) {
        out += text;
    } else {
        for (char c : text) {
            if (c == '"')
                out += '"';
            out += c;
        }
    }
    out += '"';
}

void AppendSavedLine(std::string& out, const ProxyRow& row) {
    AppendCsvField(out, row.caption, ',');
    out += ',';
    AppendCsvField(out, StatusText(row.status), ',');
    out += ',';
    AppendCsvField(out, row.error, ',');
    out += "\r\n";
}

// The temporary file a save writes before it replaces the target. It lives in
// the target's folder, so the final rename stays on one file system and is atomic.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) : m_target(target) {
        std::string::size_type slash = target.rfind('/');
        std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : target.substr(0, slash);
        static std::atomic<unsigned> counter{0};
        for (;;) {
            m_path = folder + "/.sievegate-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter++) + ".tmp";
            // 0666 lets the umask decide, as for any newly created file.
            m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0)
                break;
            if (errno != EEXIST)
                fail("Cannot create file", errno);
        }
        // A replaced file keeps its permissions.
        struct stat info {};
        if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::fchmod(m_fd, info.st_mode & 07777);
    }
    ~TemporaryFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed && !m_path.empty())
            ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write(std::string_view data) {
        while (!data.empty()) {
            ssize_t written = ::write(m_fd, data.data(), data.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                fail("Cannot write file", errno);
            }
            data.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // Makes the data durable, then puts the file in the target's place.
    void commit() {
        if (::fsync(m_fd) != 0)
            fail("Cannot write file", errno);
        int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            fail("Cannot write file", errno);
        if (::rename(m_path.c_str(), m_target.c_str()) != 0)
            fail("Cannot create file", errno);
        m_committed = true;
    }

private:
    [[noreturn]] void fail(const char* what, int error) {
        throw ListFileError(std::string(what) + " " + quoted(m_target) + ". " +
                            std::strerror(error));
    }

    std::string m_target;
    std::string m_path;
    int m_fd = -1;
    bool m_committed = false;
};

} // namespace

namespace {

// The file's text, read as UTF-8 first and in the ANSI code page when that fails.
std::string ReadListFileText(const std::string& fileName) {
    try {
        return ReadTextFile(fileName, TextEncoding::Utf8);
    } catch (const std::exception&) {
        // Not UTF-8 (or not readable): the second reading decides, and its
        // error is the one the caller sees.
        return ReadTextFile(fileName, TextEncoding::Ansi);
    }
}

} // namespace

std::vector<std::string> ReadListFileLines(const std::string& fileName) {
    std::vector<std::string> lines;
    ForEachLine(ReadListFileText(fileName),
                [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::size_t loadListFile(ProxyList& list, const std::string& fileName) {
    std::vector<std::string> entries;
    {
        // Lines go straight from the file's text to the normaliser, without a
        // string of their own.
        std::string text = ReadListFileText(fileName);
        std::size_t lineCount =
            static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        entries.reserve(lineCount * 4);
        AdviseHugePages(entries.data(), entries.capacity() * sizeof(std::string));
        ForEachLine(text, [&](std::string_view line) { NormaliseProxyLine(line, entries); });
    }
    std::size_t added = entries.size();
    list.appendEntries(std::move(entries));
    return added;
}

std::string CsvField(std::string_view text, char separator) {
    std::string field;
    AppendCsvField(field, text, separator);
    return field;
}

std::string SavedListText(const ProxyList& list) {
    std::string text;
    for (const ProxyRow& row : list.rows())
        AppendSavedLine(text, row);
    return text;
}

void saveListFile(const ProxyList& list, const std::string& fileName) {
    TemporaryFile file(fileName);
    // Written in blocks, so a list of millions of rows needs no second copy of
    // itself in memory.
    constexpr std::size_t blockSize = 1 << 20;
    std::string block;
    block.reserve(blockSize + 4096);
    for (const ProxyRow& row : list.rows()) {
        AppendSavedLine(block, row);
        if (block.size() >= blockSize) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    file.commit();
}

} // namespace sievegate
