/*
 * Wraps one prepared SQLite statement so it can be used again and again: the constructor compiles
 * the SQL, bind calls chain to fill its parameters, and step moves to a row that the column
 * readers then look at. A query is stepped until it returns false and reset before its next use,
 * while run does both for a statement without rows. A failure to prepare or step is thrown as
 * PoolError.
 */
#include "engine/pool/sqlitestatement.h"

#include "engine/pool/poolerror.h"

#include <sqlite3.h>

namespace sievegate {

namespace {

[[noreturn]] void fail(sqlite3* database, int code) {
    // The low byte of an extended result code is its primary code: SQLITE_IOERR_READ is 266, and
    // 266 & 0xff gives 10, SQLITE_IOERR.
    throw PoolError(sqlite3_errmsg(database), code & 0xff);
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3* database, std::string_view sql) : m_database(database) {
    const int code = sqlite3_prepare_v3(database, sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr);
    if (code != SQLITE_OK)
        fail(database, code);
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    // An empty view may have no data at all, which SQLite would bind as NULL.
    sqlite3_bind_text(m_statement, index, text.data() ? text.data() : "",
                      static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    sqlite3_bind_null(m_statement, index);
    return *this;
}

bool SqliteStatement::step() {
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // The statement keeps the error until it is reset; reset it, so that the
    // next use starts clean, but report the step's own error.
    const std::string message = sqlite3_errmsg(m_database);
    sqlite3_reset(m_statement);
    throw PoolError(message, code & 0xff);
}

void SqliteStatement::run() {
    while (step()) {
    }
    reset();
}

void SqliteStatement::reset() {
    sqlite3_reset(m_statement);
    // Resetting alone keeps the old bindings; once cleared, a parameter left unbound reads as
    // NULL, not as the previous run's value.
    sqlite3_clear_bindings(m_statement);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::optional<std::int64_t> SqliteStatement::optionalInteger(int column) const {
    // SQLite reads a NULL column as the integer 0, so NULL must be told apart first.
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

std::string_view SqliteStatement::text(int column) const {
    // The text is fetched before its size, because fetching may convert the value and the byte
    // count must be that of the converted text.
    const auto* bytes = sqlite3_column_text(m_statement, column);
    if (!bytes)
        return {};
    return {reinterpret_cast<const char*>(bytes),
            static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column))};
}

} // namespace sievegate
