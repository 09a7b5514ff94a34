#pragma once

#include <stdexcept>
#include <string>

namespace sievegate {

// A pool that can't be opened, read or written; what() is the message for the
// user, naming the file and what SQLite said.
class PoolError : public std::runtime_error {
public:
    explicit PoolError(const std::string& message, int sqliteCode = 0)
        : std::runtime_error(message), m_sqliteCode(sqliteCode) {}
    // SQLite's primary result code behind it (SQLITE_FULL, SQLITE_BUSY, ...); 0:
    // none.
    int sqliteCode() const { return m_sqliteCode; }

private:
    int m_sqliteCode;
};

} // namespace sievegate
