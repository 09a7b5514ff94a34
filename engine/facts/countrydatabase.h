#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// libmaxminddb's handle of an open database (maxminddb.h), kept out of this header.
struct MMDB_s;

namespace sievegate {

// A MaxMind DB file (.mmdb) that tells the country of an IP address, read
// offline through libmaxminddb. Two record layouts are understood: MaxMind's
// (GeoLite2/GeoIP2 Country and City: "country" -> "iso_code", else
// "registered_country" -> "iso_code") and the flat one of the ip-location-db
// databases ("country_code" at the top of the record).
//
// Look-ups may run on any number of threads at once: after opening, the
// database is only read (libmaxminddb keeps no state between look-ups, and the
// file is mapped read-only).
class CountryDatabase {
public:
    struct Opening {
        // Null when the file can't be used; error then says why, in words for
        // the user.
        std::unique_ptr<CountryDatabase> database;
        std::string error;
    };

    // Opens the file at path (mapped into memory). Fails when it is missing or
    // unreadable, is no MaxMind DB, or holds no country data (an ASN database).
    static Opening open(const std::filesystem::path& path);

    CountryDatabase(const CountryDatabase&) = delete;
    CountryDatabase& operator=(const CountryDatabase&) = delete;
    ~CountryDatabase();

    // The upper-case ISO 3166 alpha-2 code of the country of address: a
    // numeric IPv4 address ("192.0.2.1") or IPv6 address, bare or in brackets
    // ("2001:db8::1", "[2001:db8::1]"); an IPv4-mapped IPv6 address
    // ("::ffff:192.0.2.1") counts as its IPv4 address. Names are never
    // resolved. Empty when address is no such text, is not in the database or
    // its record names no country.
    std::string countryOf(std::string_view address) const;

    // The database's type as its metadata names it, for example
    // "GeoLite2-Country".
    std::string databaseType() const;

    const std::filesystem::path& path() const { return m_path; }

private:
    CountryDatabase(std::unique_ptr<MMDB_s> handle, std::filesystem::path path);

    std::unique_ptr<MMDB_s> m_handle;
    std::filesystem::path m_path;
};

// The folders searched after the program's data folder.
const std::vector<std::filesystem::path>& systemCountryDatabaseFolders();

// The path of the first .mmdb file that opens as a country database, looked
// for in dataFolder (when not empty) and then in each of systemFolders. Within
// a folder the known names come first, in this order: GeoLite2-Country.mmdb,
// geo-whois-asn-country.mmdb, dbip-country-lite.mmdb, iptoasn-country.mmdb,
// GeoLite2-City.mmdb, dbip-city-lite.mmdb; then any other *.mmdb in name order.
// Empty when there is none.
std::string findCountryDatabase(
    const std::filesystem::path& dataFolder,
    const std::vector<std::filesystem::path>& systemFolders = systemCountryDatabaseFolders());

} // namespace sievegate
