#pragma once

#include "engine/pool/poolschedule.h"
#include "engine/pool/proxyrecord.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace sievegate {

class SqliteStatement;

// A list address the pool fetches again, and what it yielded.
struct PoolSource {
    std::int64_t id = 0;
    std::string address;
    std::optional<std::int64_t> lastFetched;
    std::int64_t rowsFetched = 0; // at the last fetch
    std::int64_t newRows = 0;     // at the last fetch: rows the pool did not hold
    std::string lastError;        // of the last fetch; empty when it worked
};

// A source and what became of the proxies it named.
struct PoolSourceReport {
    PoolSource source;
    std::int64_t proxies = 0;    // in the pool now
    std::int64_t workingNow = 0; // whose last check worked
    std::int64_t everWorked = 0; // that worked at least once
};

// Which records a read goes over.
struct PoolSelection {
    // Only those due at this time (next due at or before it).
    std::optional<std::int64_t> dueAt;
};

// The pool: one SQLite file that keeps every proxy's record. Each proxy is one
// record, the same proxy by protocol, host (without regard to ASCII case), port
// (without regard to leading zeros) and credentials. The file is in WAL mode, so
// readers in other processes never wait for a writer, and every write is one
// transaction: a process killed half-way leaves the last committed state.
// Not thread-safe: one thread uses a store.
class PoolStore {
public:
    // The version of the file's layout this program writes and reads.
    static constexpr int formatVersion = 1;

    // Opens the pool, creating it (mode 0600) when create is set and the file
    // doesn't exist. Throws PoolError: the file can't be opened, is not a pool,
    // or is from a newer version.
    explicit PoolStore(const std::string& file, bool create = true);
    ~PoolStore();
    PoolStore(const PoolStore&) = delete;
    PoolStore& operator=(const PoolStore&) = delete;

    const std::string& file() const { return m_file; }

    struct AddCounts {
        std::int64_t added = 0;
        std::int64_t known = 0;
    };
    // Adds the entries not yet held, due at once; each entry must name its
    // protocol. sourceId: the list that named them, also noted on those already
    // held.
    AddCounts add(std::span<const ProxyEntry> entries, std::optional<std::int64_t> sourceId,
                  std::int64_t now);

    // The source of this address, made when new.
    std::int64_t sourceFor(const std::string& address, std::int64_t now);
    void noteSourceFetch(std::int64_t sourceId, std::int64_t rowsFetched, std::int64_t newRows,
                         const std::string& error, std::int64_t now);
    std::vector<PoolSource> sources();
    std::vector<PoolSourceReport> sourceReports();

    struct RecordCounts {
        std::int64_t recorded = 0;
        std::int64_t dropped = 0;
    };
    // Records the outcomes in one transaction: a proxy not yet held is added.
    RecordCounts record(std::span<const PoolOutcome> outcomes, const PoolSchedule& schedule);

    // Calls visit for each record selected, in the order of their hosts.
    void forEach(const PoolSelection& selection,
                 const std::function<void(const ProxyRecord&)>& visit);
    std::int64_t size();
    // The earliest time a record is due; nullopt for an empty pool.
    std::optional<std::int64_t> nextDue();

private:
    void createOrCheckLayout();
    void execute(const char* sql);
    std::int64_t errorId(const std::string& text);
    [[noreturn]] void fail(const std::string& what, int code);

    std::string m_file;
    sqlite3* m_database = nullptr;
    std::unordered_map<std::string, std::int64_t> m_errorIds;
    struct Statements;
    std::unique_ptr<Statements> m_statements;
};

} // namespace sievegate
