#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace sievegate::testsupport {

// How the records of a test database are written (make-country-mmdb.pl).
enum class CountryLayout {
    // country -> iso_code and registered_country -> iso_code, as GeoLite2-Country
    // and -City write: a value "DE/AT" names both, "DE" only the country, "/AT"
    // only the registered country.
    MaxMind,
    Flat, // country_code at the top, as the ip-location-db databases write
    Asn,  // autonomous system number and name, no country (GeoLite2-ASN)
};

struct TestDatabase {
    CountryLayout layout = CountryLayout::MaxMind;
    // "CIDR" -> value: an ISO code, or an AS number for the ASN layout.
    std::vector<std::pair<std::string, std::string>> networks;
    int ipVersion = 6;
    // The metadata's database_type; empty: one that says nothing of countries.
    std::string databaseType;
};

// Writes database to file with libmaxmind-db-writer-perl and returns file.
// Throws std::runtime_error with the writer's output when it fails.
std::filesystem::path writeTestDatabase(const std::filesystem::path& file,
                                        const TestDatabase& database);

} // namespace sievegate::testsupport
