/*
 * Keeps the pool in an SQLite file: proxies with their counters and last known facts, the error
 * texts they share and the sources they came from. Opening checks or creates the layout first and
 * then prepares the statements that add() and record() use again for each row. Those two write a
 * whole span in one transaction, so it is stored entirely or not at all. Readers go through
 * forEach(), which joins error texts and source addresses in memory. The connection is opened
 * without SQLite's own mutex, so two threads must not use one store at the same time.
 */
#include "engine/pool/poolstore.h"

#include "engine/pool/poolerror.h"
#include "engine/pool/sqlitestatement.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace sievegate {

namespace {

// Marks the file as a pool of this program (PRAGMA application_id): "SGPL".
constexpr std::int64_t applicationId = 0x5347504c;

// No index beyond the key: a pool is read whole (a list, the due proxies), which
// one pass over the table does within a second for a million records, and an
// index on the due time would cost every record a second copy of its key.
constexpr const char* layoutSql = R"sql(
CREATE TABLE proxy(
  protocol INTEGER NOT NULL,
  host TEXT NOT NULL COLLATE NOCASE,
  port TEXT NOT NULL,
  username TEXT NOT NULL,
  password TEXT NOT NULL,
  first_seen INTEGER NOT NULL,
  last_checked INTEGER,
  last_working INTEGER,
  checks INTEGER NOT NULL,
  successes INTEGER NOT NULL,
  failures_in_row INTEGER NOT NULL,
  recent INTEGER NOT NULL,
  last_error INTEGER,
  latency_us INTEGER,
  smoothed_latency_us INTEGER,
  exit_address TEXT,
  anonymity INTEGER,
  country TEXT,
  sources TEXT,
  next_due INTEGER NOT NULL,
  PRIMARY KEY(host, port, protocol, username, password)
) WITHOUT ROWID;
CREATE TABLE error_text(id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE);
CREATE TABLE source(
  id INTEGER PRIMARY KEY,
  address TEXT NOT NULL UNIQUE,
  added INTEGER NOT NULL,
  last_fetched INTEGER,
  rows_fetched INTEGER NOT NULL DEFAULT 0,
  new_rows INTEGER NOT NULL DEFAULT 0,
  last_error TEXT NOT NULL DEFAULT ''
);
)sql";

// Statements that append this keep ?1 to ?5 for the key and number their other values from 6.
constexpr const char* keyCondition =
    " WHERE protocol = ?1 AND host = ?2 AND port = ?3 AND username = ?4 AND password = ?5";
// The order is a contract: a column's place is its parameter number in the insert, and one less is
// its index in forEach(). next_due, for example, is ?20 there and column 19 here. A new column
// must be added in all these places.
constexpr const char* recordColumns =
    "protocol, host, port, username, password, first_seen, last_checked, last_working, checks, "
    "successes, failures_in_row, recent, last_error, latency_us, smoothed_latency_us, "
    "exit_address, anonymity, country, sources, next_due";

// The port is text and part of the key, so "0080" and "80" must become one spelling. The last
// digit stays: "000" becomes "0", and an empty port stays empty.
std::string_view withoutLeadingZeros(std::string_view port) {
    while (port.size() > 1 && port.front() == '0')
        port.remove_prefix(1);
    return port;
}

// Binds the proxy's identity to ?1 .. ?5.
void bindKey(SqliteStatement& statement, const ProxyEntry& entry) {
    // Lookups and writes both come through here, so they agree on the key: an entry without a
    // protocol counts as HTTP, and the port loses its leading zeros.
    const ProxyFields fields = entry.fields();
    statement.bind(1, static_cast<std::int64_t>(entry.protocolOr(Protocol::Http)))
        .bind(2, fields.host)
        .bind(3, withoutLeadingZeros(fields.port))
        .bind(4, fields.username)
        .bind(5, fields.password);
}

// Reads the comma-separated ids of the sources column. An item that doesn't begin with a number is
// passed over: "3,x,17" gives 3 and 17.
std::vector<std::int64_t> sourceIds(std::string_view text) {
    std::vector<std::int64_t> ids;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        std::int64_t id = 0;
        if (std::from_chars(item.data(), item.data() + item.size(), id).ec == std::errc())
            ids.push_back(id);
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return ids;
}

// Adds an id unless it is there already: "3,17" with 5 gives "3,17,5", and with 17 stays as it is.
// Whole ids are compared, so 1 isn't mistaken for part of 17.
std::string withSource(std::string_view text, std::int64_t id) {
    for (std::int64_t held : sourceIds(text))
        if (held == id)
            return std::string(text);
    std::string joined(text);
    if (!joined.empty())
        joined += ',';
    joined += std::to_string(id);
    return joined;
}

} // namespace

// The statements prepared once per connection. The insert and the update give the same number to
// the same column, which lets record() bind either one with the same code. In the update, coalesce
// keeps the held value where null is bound, so a failed check doesn't erase what a working one
// learned. last_error has no coalesce, so a working check clears it.
struct PoolStore::Statements {
    explicit Statements(sqlite3* db)
        : find(db, std::string("SELECT first_seen, checks, successes, failures_in_row, recent, "
                               "smoothed_latency_us, sources FROM proxy") +
                       keyCondition),
          insert(db, std::string("INSERT INTO proxy(") + recordColumns +
                         ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
                         "?15, ?16, ?17, ?18, ?19, ?20)"),
          update(db, std::string("UPDATE proxy SET last_checked = ?7, "
                                 "last_working = coalesce(?8, last_working), checks = ?9, "
                                 "successes = ?10, failures_in_row = ?11, recent = ?12, "
                                 "last_error = ?13, latency_us = coalesce(?14, latency_us), "
                                 "smoothed_latency_us = ?15, "
                                 "exit_address = coalesce(?16, exit_address), "
                                 "anonymity = coalesce(?17, anonymity), "
                                 "country = coalesce(?18, country), next_due = ?20") +
                         keyCondition),
          remove(db, std::string("DELETE FROM proxy") + keyCondition),
          setSources(db, std::string("UPDATE proxy SET sources = ?6") + keyCondition),
          findError(db, "SELECT id FROM error_text WHERE text = ?1"),
          insertError(db, "INSERT INTO error_text(text) VALUES(?1)"), begin(db, "BEGIN IMMEDIATE"),
          commit(db, "COMMIT") {}

    SqliteStatement find;
    SqliteStatement insert;
    SqliteStatement update;
    SqliteStatement remove;
    SqliteStatement setSources;
    SqliteStatement findError;
    SqliteStatement insertError;
    SqliteStatement begin;
    SqliteStatement commit;
};

namespace {

// One write transaction: rolled back unless committed, so that a failure
// half-way (a full disk) leaves the pool as it was.
class WriteTransaction {
public:
    // BEGIN IMMEDIATE takes the write lock at once, so waiting for another writer happens here and
    // not half-way through the rows. When it throws, the destructor doesn't run, and there is
    // nothing to roll back.
    WriteTransaction(sqlite3* database, SqliteStatement& begin, SqliteStatement& commit)
        : m_database(database), m_commit(commit) {
        begin.run();
    }
    ~WriteTransaction() {
        if (!m_committed)
            sqlite3_exec(m_database, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    // The flag is set after COMMIT has succeeded, so a commit that fails is still rolled back.
    void commit() {
        m_commit.run();
        m_committed = true;
    }

private:
    sqlite3* m_database;
    SqliteStatement& m_commit;
    bool m_committed = false;
};

} // namespace

PoolStore::PoolStore(const std::string& file, bool create) : m_file(file) {
    // Without O_TRUNC the content of a pool that already exists is kept.
    if (create) {
        // Made here rather than by SQLite, so that the file is the owner's
        // alone from its first byte: it keeps the proxies' credentials. The WAL
        // and shared-memory files SQLite makes beside it take the same mode.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw PoolError("Cannot open the pool \"" + file + "\": " + std::strerror(errno));
        ::close(fd);
    }
    // SQLite isn't asked to create the file, so a missing pool is an error unless create made it
    // above.
    const int code = sqlite3_open_v2(file.c_str(), &m_database,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails. It carries the message, so that
        // is copied before the handle is closed; closing a null handle does nothing.
        const std::string message = m_database ? sqlite3_errmsg(m_database) : sqlite3_errstr(code);
        sqlite3_close(m_database);
        // The low byte of an extended result code is the primary code PoolError promises.
        throw PoolError("Cannot open the pool \"" + file + "\": " + message, code & 0xff);
    }
    try {
        // A writer of another process holds the file for at most one batch.
        sqlite3_busy_timeout(m_database, 10000);
        // The layout must stand before the statements are prepared, as preparing them against
        // missing tables fails.
        createOrCheckLayout();
        m_statements = std::make_unique<Statements>(m_database);
    } catch (const PoolError& e) {
        // A constructor that throws gets no destructor call, so the connection is closed here.
        sqlite3_close(m_database);
        m_database = nullptr;
        // Messages of createOrCheckLayout() that begin this way already name the file; others,
        // such as SQLite's own text, get the file name added.
        if (std::string_view(e.what()).starts_with("The pool"))
            throw;
        throw PoolError("Cannot open the pool \"" + file + "\": " + e.what(), e.sqliteCode());
    }
}

PoolStore::~PoolStore() {
    // The statements go first, because sqlite3_close refuses to close a connection that still has
    // prepared statements.
    m_statements.reset();
    sqlite3_close(m_database);
}

// Runs one or more statements that return no rows of interest. SQLite allocates the message, so it
// is copied and freed before the throw.
void PoolStore::execute(const char* sql) {
    char* message = nullptr;
    const int code = sqlite3_exec(m_database, sql, nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errstr(code);
        sqlite3_free(message);
        throw PoolError(text, code & 0xff);
    }
}

// Builds the message from the result code alone: SQLITE_FULL with "Cannot write" ends in "database
// or disk is full".
void PoolStore::fail(const std::string& what, int code) {
    throw PoolError(what + " the pool \"" + m_file + "\": " + sqlite3_errstr(code), code);
}

// Accepts a pool of the current format, lays out an empty database and refuses the rest. A new
// file reports 0 for both its version and its application id.
void PoolStore::createOrCheckLayout() {
    SqliteStatement version(m_database, "PRAGMA user_version");
    version.step();
    const std::int64_t fileVersion = version.integer(0);
    // An unfinished read would keep a transaction open, and the journal mode can't change to WAL
    // inside one.
    version.reset();
    SqliteStatement application(m_database, "PRAGMA application_id");
    application.step();
    const std::int64_t fileApplication = application.integer(0);
    application.reset();

    if (fileApplication != 0 && fileApplication != applicationId)
        throw PoolError("The pool \"" + m_file + "\" is a database of another program");
    if (fileVersion > formatVersion)
        throw PoolError("The pool \"" + m_file + "\" has format version " +
                        std::to_string(fileVersion) + ", newer than this program's (" +
                        std::to_string(formatVersion) + "); use a newer Sievegate");
    execute("PRAGMA journal_mode = WAL");
    // Under WAL, NORMAL keeps every committed transaction through a process
    // that is killed; only a power cut may lose the last ones.
    execute("PRAGMA synchronous = NORMAL");
    if (fileVersion == formatVersion)
        return;
    // Here the version is lower than the current one. Tables or an application id then mean that
    // the file is no fresh database, so nothing is created in it.
    SqliteStatement tables(m_database, "SELECT count(*) FROM sqlite_schema");
    tables.step();
    const bool empty = tables.integer(0) == 0;
    tables.reset();
    if (!empty || fileApplication != 0)
        throw PoolError("The pool \"" + m_file + "\" is a database of another program");
    execute("BEGIN IMMEDIATE");
    try {
        execute(layoutSql);
        // Both numbers are part of the database file and follow the transaction, so a half-made
        // layout never carries the mark of a finished one.
        execute(("PRAGMA application_id = " + std::to_string(applicationId)).c_str());
        execute(("PRAGMA user_version = " + std::to_string(formatVersion)).c_str());
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(m_database, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Gives the id of an error text, from the map, else from the table, else from a new row. record()
// calls it inside its transaction, so a new text is committed together with the rows that refer to
// it.
std::int64_t PoolStore::errorId(const std::string& text) {
    if (const auto found = m_errorIds.find(text); found != m_errorIds.end())
        return found->second;
    SqliteStatement& find = m_statements->findError;
    find.bind(1, text);
    std::int64_t id = 0;
    if (find.step()) {
        id = find.integer(0);
        find.reset();
    } else {
        find.reset();
        m_statements->insertError.bind(1, text).run();
        // The id column is an INTEGER PRIMARY KEY and therefore the rowid SQLite reports.
        id = sqlite3_last_insert_rowid(m_database);
    }
    // Error texts are few (a run's thousands of dead proxies share a dozen), so
    // the map stays small; a rolled-back transaction may leave an id here that
    // the file lost, which is why a failed write clears it.
    m_errorIds.emplace(text, id);
    return id;
}

// Inserts the entries the pool lacks and notes the source on those it has, leaving their counters
// alone. An entry that is repeated within the span is found the second time, since the transaction
// sees its own inserts, and counts as known.
PoolStore::AddCounts PoolStore::add(std::span<const ProxyEntry> entries,
                                    std::optional<std::int64_t> sourceId, std::int64_t now) {
    AddCounts counts;
    const std::string sourceText = sourceId ? std::to_string(*sourceId) : std::string();
    try {
        WriteTransaction transaction(m_database, m_statements->begin, m_statements->commit);
        for (const ProxyEntry& entry : entries) {
            SqliteStatement& find = m_statements->find;
            bindKey(find, entry);
            if (find.step()) {
                ++counts.known;
                // Copied before the reset, which ends the life of the row's text.
                const std::string sources = std::string(find.text(6));
                find.reset();
                if (sourceId) {
                    const std::string joined = withSource(sources, *sourceId);
                    // A source already noted costs no write.
                    if (joined != sources) {
                        bindKey(m_statements->setSources, entry);
                        m_statements->setSources.bind(6, joined).run();
                    }
                }
                continue;
            }
            find.reset();
            SqliteStatement& insert = m_statements->insert;
            bindKey(insert, entry);
            // A new proxy has no checks and is due at once.
            insert.bind(6, now)
                .bind(9, std::int64_t(0))
                .bind(10, std::int64_t(0))
                .bind(11, std::int64_t(0))
                .bind(12, RecentChecks().value())
                .bind(20, now);
            if (sourceId)
                insert.bind(19, sourceText);
            insert.run();
            ++counts.added;
        }
        transaction.commit();
    } catch (const PoolError& e) {
        m_errorIds.clear();
        // Code 0 would read as "not an error", so a failure without a code is reported as the
        // general one.
        fail("Cannot write", e.sqliteCode() ? e.sqliteCode() : SQLITE_ERROR);
    }
    return counts;
}

// Applies each outcome to its proxy's row: reads the old counters, works out the new ones, then
// updates, inserts or removes. Outcomes count in the order given, so two for the same proxy build
// on each other.
PoolStore::RecordCounts PoolStore::record(std::span<const PoolOutcome> outcomes,
                                          const PoolSchedule& schedule) {
    RecordCounts counts;
    // The recorder's writer also comes with empty batches when its wait runs out; they need no
    // transaction.
    if (outcomes.empty())
        return counts;
    try {
        WriteTransaction transaction(m_database, m_statements->begin, m_statements->commit);
        for (const PoolOutcome& outcome : outcomes) {
            SqliteStatement& find = m_statements->find;
            bindKey(find, outcome.entry);
            const bool held = find.step();
            // A proxy the pool doesn't hold starts from these values and is first seen at its
            // check.
            std::int64_t firstSeen = outcome.checkedAt;
            std::int64_t checks = 0;
            std::int64_t successes = 0;
            std::int64_t failuresInRow = 0;
            RecentChecks recent;
            std::optional<std::int64_t> smoothed;
            if (held) {
                firstSeen = find.integer(0);
                checks = find.integer(1);
                successes = find.integer(2);
                failuresInRow = find.integer(3);
                recent = RecentChecks::fromValue(find.integer(4));
                smoothed = find.optionalInteger(5);
            }
            find.reset();

            const bool worked = outcome.worked;
            ++checks;
            successes += worked ? 1 : 0;
            failuresInRow = worked ? 0 : failuresInRow + 1;
            recent = recent.withCheck(worked);
            // With dropAfter 5, a row that holds 4 failures is removed by the next one. A proxy
            // without a row is then not inserted, but still counts as dropped.
            if (!worked && schedule.drops(failuresInRow)) {
                if (held) {
                    bindKey(m_statements->remove, outcome.entry);
                    m_statements->remove.run();
                }
                ++counts.dropped;
                continue;
            }
            const ProxyFacts* facts = worked && outcome.facts ? &*outcome.facts : nullptr;
            std::optional<std::int64_t> latency;
            // A negative latency means none was measured. The smoothed value then stays as read,
            // which matters because the update writes it without coalesce.
            if (facts && facts->latency() >= 0) {
                latency = facts->latency();
                smoothed = smoothedLatency(smoothed, *latency);
            }

            // The update has no use for ?6, so first_seen keeps its value; binding it is still
            // valid, as the statement's numbers run to 20.
            SqliteStatement& write = held ? m_statements->update : m_statements->insert;
            bindKey(write, outcome.entry);
            write.bind(6, firstSeen)
                .bind(7, outcome.checkedAt)
                .bind(8, worked ? std::optional(outcome.checkedAt) : std::nullopt)
                .bind(9, checks)
                .bind(10, successes)
                .bind(11, failuresInRow)
                .bind(12, recent.value())
                .bind(13, worked || outcome.error.empty() ? std::nullopt
                                                          : std::optional(errorId(outcome.error)))
                .bind(14, latency)
                .bind(15, smoothed)
                .bind(20, schedule.nextDue(outcome.checkedAt, failuresInRow));
            // Just the facts this check learned are bound. An empty text is not null, so coalesce
            // would let it replace the value held.
            if (facts) {
                if (!facts->exitAddress.empty())
                    write.bind(16, facts->exitAddress);
                if (facts->anonymity != Anonymity::Unknown)
                    write.bind(17, static_cast<std::int64_t>(facts->anonymity));
                if (!facts->country.empty())
                    write.bind(18, facts->country);
            }
            write.run();
            ++counts.recorded;
        }
        transaction.commit();
    } catch (const PoolError& e) {
        m_errorIds.clear();
        fail("Cannot write", e.sqliteCode() ? e.sqliteCode() : SQLITE_ERROR);
    }
    return counts;
}

// Returns the id for an address, making the row if needed. The id is selected afterwards because
// an insert that meets a conflict sets no new rowid; the row's first added time stays.
std::int64_t PoolStore::sourceFor(const std::string& address, std::int64_t now) {
    SqliteStatement insert(m_database, "INSERT INTO source(address, added) VALUES(?1, ?2) "
                                       "ON CONFLICT(address) DO NOTHING");
    insert.bind(1, address).bind(2, now).run();
    SqliteStatement find(m_database, "SELECT id FROM source WHERE address = ?1");
    find.bind(1, address);
    find.step();
    const std::int64_t id = find.integer(0);
    find.reset();
    return id;
}

// Replaces the figures of the previous fetch rather than adding to them, and an empty error clears
// the old one. An unknown id changes no row.
void PoolStore::noteSourceFetch(std::int64_t sourceId, std::int64_t rowsFetched,
                                std::int64_t newRows, const std::string& error, std::int64_t now) {
    SqliteStatement update(m_database, "UPDATE source SET last_fetched = ?2, rows_fetched = ?3, "
                                       "new_rows = ?4, last_error = ?5 WHERE id = ?1");
    update.bind(1, sourceId).bind(2, now).bind(3, rowsFetched).bind(4, newRows).bind(5, error);
    update.run();
}

std::vector<PoolSource> PoolStore::sources() {
    SqliteStatement select(m_database,
                           "SELECT id, address, last_fetched, rows_fetched, new_rows, last_error "
                           "FROM source ORDER BY id");
    std::vector<PoolSource> all;
    // The texts are copied, as a row's values last only until the next step.
    while (select.step())
        all.push_back({select.integer(0), std::string(select.text(1)), select.optionalInteger(2),
                       select.integer(3), select.integer(4), std::string(select.text(5))});
    select.reset();
    return all;
}

// Counts, per source, its proxies, those working now and those that ever worked. A proxy from two
// sources counts for both, so the sums can exceed the pool's size.
std::vector<PoolSourceReport> PoolStore::sourceReports() {
    std::vector<PoolSourceReport> reports;
    std::unordered_map<std::int64_t, std::size_t> byId;
    for (PoolSource& source : sources()) {
        // The index is taken before the push, so it is the place the report is about to get.
        byId.emplace(source.id, reports.size());
        reports.push_back({std::move(source)});
    }
    SqliteStatement select(m_database,
                           "SELECT sources, checks, failures_in_row, last_working FROM proxy "
                           "WHERE sources IS NOT NULL");
    while (select.step()) {
        // An unchecked proxy has no failures in a row either, so the number of checks must be
        // tested too.
        const bool workingNow = select.integer(1) > 0 && select.integer(2) == 0;
        const bool everWorked = !select.isNull(3);
        for (std::int64_t id : sourceIds(select.text(0))) {
            const auto found = byId.find(id);
            if (found == byId.end())
                continue;
            PoolSourceReport& report = reports[found->second];
            ++report.proxies;
            report.workingNow += workingNow ? 1 : 0;
            report.everWorked += everWorked ? 1 : 0;
        }
    }
    select.reset();
    return reports;
}

// Visits the selected proxies one after another without loading the pool. The record passed to
// visit is overwritten for the next row, so a visitor must copy what it wants to keep.
void PoolStore::forEach(const PoolSelection& selection,
                        const std::function<void(const ProxyRecord&)>& visit) {
    std::unordered_map<std::int64_t, std::string> errors;
    {
        SqliteStatement select(m_database, "SELECT id, text FROM error_text");
        while (select.step())
            errors.emplace(select.integer(0), std::string(select.text(1)));
        select.reset();
    }
    std::unordered_map<std::int64_t, std::string> addresses;
    for (PoolSource& source : sources())
        addresses.emplace(source.id, std::move(source.address));

    std::string sql = std::string("SELECT ") + recordColumns + " FROM proxy";
    // The limit is inclusive: a proxy due exactly at dueAt is taken.
    if (selection.dueAt)
        sql += " WHERE next_due <= ?1";
    SqliteStatement select(m_database, sql);
    if (selection.dueAt)
        select.bind(1, *selection.dueAt);
    ProxyRecord record;
    std::string address;
    while (select.step()) {
        const auto protocol = static_cast<Protocol>(select.integer(0));
        const std::string_view username = select.text(3);
        const std::string_view password = select.text(4);
        address.assign(select.text(1));
        address += ':';
        address += select.text(2);
        // Both fields are written when either is set, so that each keeps its place: host h, port
        // 80 and password x without a user give "h:80::x".
        if (!username.empty() || !password.empty()) {
            address += ':';
            address += username;
            address += ':';
            address += password;
        }
        record.entry = ProxyEntry(protocol, address);
        RowHistory& history = record.history;
        history.firstSeen = select.integer(5);
        history.lastChecked = select.optionalInteger(6);
        history.lastWorking = select.optionalInteger(7);
        history.checks = select.integer(8);
        history.successes = select.integer(9);
        history.failuresInRow = select.integer(10);
        history.recent = RecentChecks::fromValue(select.integer(11));
        // The status isn't stored but follows from the counters, with the unchecked case first
        // because it too has no failures in a row.
        record.status = history.checks == 0          ? RowStatus::NotChecked
                        : history.failuresInRow == 0 ? RowStatus::Success
                                                     : RowStatus::Failed;
        record.lastError.clear();
        if (const auto id = select.optionalInteger(12))
            if (const auto found = errors.find(*id); found != errors.end())
                record.lastError = found->second;
        history.smoothedLatency = select.optionalInteger(14);
        history.nextDue = select.integer(19);
        history.sources.clear();
        for (std::int64_t id : sourceIds(select.text(18)))
            if (const auto found = addresses.find(id); found != addresses.end())
                history.sources.push_back(found->second);
        // Facts depend on having ever worked, not on the last check, so a proxy that fails now
        // still shows its last known ones.
        if (history.lastWorking) {
            ProxyFacts facts;
            // -1 stands for no latency, in line with the test for negative values in record().
            facts.timings.firstByte = select.optionalInteger(13).value_or(-1);
            facts.exitAddress = select.text(15);
            facts.anonymity = static_cast<Anonymity>(select.optionalInteger(16).value_or(0));
            facts.country = select.text(17);
            // Not stored but derived: a country known without an exit address is taken as the
            // entry's own.
            facts.countryOfEntry = !facts.country.empty() && facts.exitAddress.empty();
            record.facts = std::move(facts);
        } else {
            record.facts = std::nullopt;
        }
        visit(record);
    }
    select.reset();
}

std::int64_t PoolStore::size() {
    SqliteStatement count(m_database, "SELECT count(*) FROM proxy");
    count.step();
    const std::int64_t rows = count.integer(0);
    count.reset();
    return rows;
}

// The minimum over an empty table is one row holding null, which becomes nullopt.
std::optional<std::int64_t> PoolStore::nextDue() {
    SqliteStatement earliest(m_database, "SELECT min(next_due) FROM proxy");
    earliest.step();
    const auto due = earliest.optionalInteger(0);
    earliest.reset();
    return due;
}

} // namespace sievegate
