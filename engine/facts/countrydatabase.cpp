#include "engine/facts/countrydatabase.h"

#include "engine/platform/asciicase.h"

#include <maxminddb.h>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <utility>

namespace sievegate {

namespace fs = std::filesystem;

namespace {

// The ISO code of a string entry: two ASCII letters, upper-cased; empty for
// anything else.
std::string isoCode(const MMDB_entry_data_s& data) {
    if (!data.has_data || data.type != MMDB_DATA_TYPE_UTF8_STRING || data.data_size != 2)
        return {};
    std::string code(data.utf8_string, data.data_size);
    for (char& c : code) {
        c = asciiUpper(c);
        if (c < 'A' || c > 'Z')
            return {};
    }
    return code;
}

std::string codeAt(MMDB_entry_s& entry, const char* const* path) {
    MMDB_entry_data_s data{};
    if (MMDB_aget_value(&entry, &data, path) != MMDB_SUCCESS)
        return {};
    return isoCode(data);
}

// The country of a record in either layout; empty when it names none.
std::string countryOfEntry(MMDB_entry_s entry) {
    static constexpr const char* country[] = {"country", "iso_code", nullptr};
    static constexpr const char* registered[] = {"registered_country", "iso_code", nullptr};
    static constexpr const char* flat[] = {"country_code", nullptr};
    for (const char* const* path : {country, registered, flat}) {
        std::string code = codeAt(entry, path);
        if (!code.empty())
            return code;
    }
    return {};
}

bool containsWord(std::string_view text, std::string_view word) {
    const auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                                [](char a, char b) { return asciiLower(a) == asciiLower(b); });
    return it != text.end();
}

// Whether a database holds countries. Its metadata type is free text that
// each maker fills as it likes ("GeoLite2-Country", "DBIP-City-Lite", ...), so
// it only settles the question when it says "Country" or "City". Otherwise the
// records themselves decide: the first ones of a depth-first walk of the search
// tree are read, and the database is taken when one of them names a country.
// An ASN database has no record that does; a country database whose first
// sampled records all lack a country (a continent-only block, say) would need
// every one of them to lack it, which the sample size makes far-fetched.
bool holdsCountries(const MMDB_s& mmdb) {
    const std::string_view type = mmdb.metadata.database_type ? mmdb.metadata.database_type : "";
    if (containsWord(type, "country") || containsWord(type, "city"))
        return true;

    constexpr int recordsToSample = 64;
    constexpr int nodesToVisit = 100000;
    int records = 0;
    int visited = 0;
    std::vector<std::uint64_t> pending{0};
    while (!pending.empty() && records < recordsToSample && visited < nodesToVisit) {
        const std::uint64_t number = pending.back();
        pending.pop_back();
        ++visited;
        MMDB_search_node_s node{};
        if (MMDB_read_node(&mmdb, std::uint32_t(number), &node) != MMDB_SUCCESS)
            return false;
        // Right first onto the stack, so the walk goes left (low addresses) first.
        const std::array<std::pair<std::uint8_t, std::uint64_t>, 2> sides = {
            std::pair{node.right_record_type, node.right_record},
            std::pair{node.left_record_type, node.left_record}};
        const std::array<MMDB_entry_s, 2> entries = {node.right_record_entry,
                                                     node.left_record_entry};
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const auto [recordType, record] = sides[i];
            if (recordType == MMDB_RECORD_TYPE_SEARCH_NODE) {
                pending.push_back(record);
            } else if (recordType == MMDB_RECORD_TYPE_DATA) {
                ++records;
                if (!countryOfEntry(entries[i]).empty())
                    return true;
            }
        }
    }
    return false;
}

std::string quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

} // namespace

CountryDatabase::Opening CountryDatabase::open(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return {nullptr, "The country database " + quoted(path) + " does not exist."};
    if (!error && status.type() != fs::file_type::regular)
        return {nullptr, "The country database " + quoted(path) + " is not a file."};
    // An empty file can't be mapped: libmaxminddb would report an I/O error.
    if (!error && fs::file_size(path, error) == 0 && !error)
        return {nullptr, quoted(path) + " is not a MaxMind DB (.mmdb) file: it is empty."};

    auto handle = std::make_unique<MMDB_s>();
    const int opened = MMDB_open(path.c_str(), MMDB_MODE_MMAP, handle.get());
    if (opened != MMDB_SUCCESS) {
        const int savedErrno = errno;
        if (opened == MMDB_FILE_OPEN_ERROR || opened == MMDB_IO_ERROR)
            return {nullptr, "The country database " + quoted(path) +
                                 " cannot be read: " + std::strerror(savedErrno) + "."};
        if (opened == MMDB_OUT_OF_MEMORY_ERROR)
            return {nullptr,
                    "The country database " + quoted(path) + " cannot be read: out of memory."};
        return {nullptr,
                quoted(path) + " is not a MaxMind DB (.mmdb) file: " + MMDB_strerror(opened) + "."};
    }
    // From here the destructor closes it.
    std::unique_ptr<CountryDatabase> database(new CountryDatabase(std::move(handle), path));
    if (!holdsCountries(*database->m_handle)) {
        const std::string type = database->databaseType();
        return {nullptr, "The database " + quoted(path) + " holds no country data" +
                             (type.empty() ? std::string() : " (it is a " + type + " database)") +
                             "."};
    }
    return {std::move(database), {}};
}

CountryDatabase::CountryDatabase(std::unique_ptr<MMDB_s> handle, fs::path path)
    : m_handle(std::move(handle)), m_path(std::move(path)) {}

CountryDatabase::~CountryDatabase() {
    MMDB_close(m_handle.get());
}

std::string CountryDatabase::databaseType() const {
    const char* type = m_handle->metadata.database_type;
    return type ? type : "";
}

std::string CountryDatabase::countryOf(std::string_view address) const {
    // "[2001:db8::1]" -> "2001:db8::1"
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    if (address.empty() || address.size() > INET6_ADDRSTRLEN)
        return {};
    // inet_pton takes only numeric addresses (and only dotted quads for IPv4):
    // no name is ever looked up.
    const std::string text(address);

    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    sockaddr_in6 ipv6{};
    ipv6.sin6_family = AF_INET6;
    const sockaddr* socketAddress = nullptr;
    if (::inet_pton(AF_INET, text.c_str(), &ipv4.sin_addr) == 1) {
        socketAddress = reinterpret_cast<const sockaddr*>(&ipv4);
    } else if (::inet_pton(AF_INET6, text.c_str(), &ipv6.sin6_addr) == 1) {
        if (IN6_IS_ADDR_V4MAPPED(&ipv6.sin6_addr)) {
            // ::ffff:a.b.c.d is looked up as a.b.c.d: libmaxminddb finds IPv4
            // addresses in an IPv6 tree by itself, where the maker put them.
            std::memcpy(&ipv4.sin_addr, &ipv6.sin6_addr.s6_addr[12], 4);
            socketAddress = reinterpret_cast<const sockaddr*>(&ipv4);
        } else {
            socketAddress = reinterpret_cast<const sockaddr*>(&ipv6);
        }
    } else {
        return {};
    }

    int error = MMDB_SUCCESS;
    const MMDB_lookup_result_s result = MMDB_lookup_sockaddr(m_handle.get(), socketAddress, &error);
    // An IPv6 address in an IPv4-only database is an error: no country.
    if (error != MMDB_SUCCESS || !result.found_entry)
        return {};
    return countryOfEntry(result.entry);
}

const std::vector<fs::path>& systemCountryDatabaseFolders() {
    static const std::vector<fs::path> folders = {"/usr/share/GeoIP", "/var/lib/GeoIP"};
    return folders;
}

namespace {

// The .mmdb files of a folder in the order they are tried.
std::vector<fs::path> candidatesIn(const fs::path& folder) {
    static constexpr std::array<std::string_view, 6> knownNames = {
        "GeoLite2-Country.mmdb", "geo-whois-asn-country.mmdb", "dbip-country-lite.mmdb",
        "iptoasn-country.mmdb",  "GeoLite2-City.mmdb",         "dbip-city-lite.mmdb"};
    std::vector<fs::path> others;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        if (file.extension() != ".mmdb")
            continue;
        const std::string name = file.filename().string();
        if (std::find(knownNames.begin(), knownNames.end(), name) == knownNames.end())
            others.push_back(file);
    }
    std::sort(others.begin(), others.end());
    std::vector<fs::path> candidates;
    for (std::string_view name : knownNames)
        candidates.push_back(folder / name);
    candidates.insert(candidates.end(), others.begin(), others.end());
    return candidates;
}

} // namespace

std::string findCountryDatabase(const fs::path& dataFolder,
                                const std::vector<fs::path>& systemFolders) {
    std::vector<fs::path> folders;
    if (!dataFolder.empty())
        folders.push_back(dataFolder);
    folders.insert(folders.end(), systemFolders.begin(), systemFolders.end());
    for (const fs::path& folder : folders) {
        for (const fs::path& candidate : candidatesIn(folder)) {
            std::error_code error;
            if (!fs::is_regular_file(candidate, error))
                continue;
            if (CountryDatabase::open(candidate).database)
                return candidate.string();
        }
    }
    return {};
}

} // namespace sievegate
