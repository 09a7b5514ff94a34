#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace sievegate {

// One prepared statement, reset after each use. Parameters and columns count
// from 1 and 0 as in SQLite; texts are bound as transient copies.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* database, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bindNull(int index);
    SqliteStatement& bind(int index, std::optional<std::int64_t> value) {
        return value ? bind(index, *value) : bindNull(index);
    }

    // Steps once: true while a row stands ready. Throws PoolError.
    bool step();
    // Steps to the end, for a statement that returns no rows.
    void run();
    // Clears the bindings and makes it ready to run again.
    void reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    // The column's text as SQLite holds it; valid until the next step or reset.
    std::string_view text(int column) const;

private:
    sqlite3* m_database;
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace sievegate
