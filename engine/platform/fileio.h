#pragma once

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sievegate {

// A file that cannot be read or written. what() is the whole message, for
// example: Cannot open file "/x/y.txt". No such file or directory
class FileError : public std::runtime_error {
public:
    explicit FileError(const std::string& message, int errorNumber = 0)
        : std::runtime_error(message), m_errorNumber(errorNumber) {}
    // The errno value behind it; 0 when there is none.
    int errorNumber() const { return m_errorNumber; }

private:
    int m_errorNumber;
};

// Throws FileError: what + " \"" + path + "\". " + the system's message for errorNumber.
[[noreturn]] void throwFileError(const char* what, const std::string& path, int errorNumber);

// The whole content of a file. A plain read-only open takes no lock, so other
// programs keep reading and writing the file meanwhile. Throws FileError
// ("Cannot open file", "Cannot read file"); a folder fails with EISDIR.
std::string readWholeFile(const std::string& path);

// The error number of a FileError for a path that leads to something other than
// a regular file or a folder (a FIFO, a device, a socket). The kernel answers
// mmap and fallocate on such files with it, too.
inline constexpr int notRegularFileError = ENODEV;

// Throws FileError: what + " \"" + path + "\". Not a regular file", with
// notRegularFileError.
[[noreturn]] void throwNotRegularFile(const char* what, const std::string& path);

// The most readSmallFile takes: far more than any settings or language file
// holds, and little enough to read at start without a second thought.
inline constexpr std::size_t smallFileLimit = std::size_t(1) << 20;

// The whole content of a file the program reads at start (settings, language
// files). It never blocks and never grows without end, whatever stands at path:
// the file is opened without blocking and checked before the first read, so a
// FIFO with no writer, a link to /dev/zero or a folder is refused at once. Throws
// FileError: "Cannot open file" with the system's error (ENOENT for a missing
// file, EISDIR for a folder), "Cannot open file" ... "Not a regular file" with
// notRegularFileError, "Cannot read file" with the system's error, and with
// EFBIG when the file holds more than limit bytes.
std::string readSmallFile(const std::string& path, std::size_t limit = smallFileLimit);

// Everything that can still be read from fd (a pipe, a terminal, a file), until
// its end. name is used in the message of the FileError it throws.
std::string readAll(int fd, const std::string& name);

} // namespace sievegate
