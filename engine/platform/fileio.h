#pragma once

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

// Everything that can still be read from fd (a pipe, a terminal, a file), until
// its end. name is used in the message of the FileError it throws.
std::string readAll(int fd, const std::string& name);

} // namespace sievegate
