// The country of an address from a .mmdb file: both record layouts, the
// addresses that are no address, opening files that are no country database,
// the search across folders and look-ups from several threads.
#include "engine/facts/countrydatabase.h"

#include "tests/support/countrydatabases.h"
#include "tests/support/realservers/tempfolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace sievegate {

namespace {

namespace fs = std::filesystem;
using testsupport::CountryLayout;
using testsupport::TempFolder;
using testsupport::TestDatabase;
using testsupport::writeTestDatabase;

// An address as the user might write it and the country expected for it; an empty country means
// that the look-up finds none.
struct Lookup {
    const char* address;
    const char* country;
};

// What every database below answers, whatever its layout. In the test
// namespace "localhost" and "origin.test" name 127.0.0.1 and "origin6.test"
// names ::1: a look-up that resolved names would answer "SE" or "NL" for them.
const std::vector<Lookup> commonLookups = {
    {"127.0.0.1", "SE"},
    {"127.0.0.2", "DE"},
    {"127.0.0.3", "FR"},
    {"127.0.0.4", "GB"}, // written in lower case
    {"127.0.0.9", ""},   // loopback, but not listed
    {"::ffff:127.0.0.2", "DE"},
    {"[::ffff:127.0.0.3]", "FR"},
    {"::FFFF:127.0.0.2", "DE"},
    {"not an address", ""},
    {"example.com", ""},
    {"localhost", ""},
    {"origin.test", ""},
    {"origin6.test", ""},
    {"", ""},
    {"[]", ""},
    {"127.0.0.2:8080", ""},
    {"127.0.0.256", ""},
    {"[127.0.0.2", ""},
};

// In the MaxMind layout a value may hold two codes around a slash, the country and the registered
// country. The first wins, so "DE/AT" is looked up as DE; "/FR" has only the second, which is then
// used. The flat layout has one code for each network, chosen so that both layouts answer
// commonLookups alike.
std::vector<std::pair<std::string, std::string>> networks(CountryLayout layout) {
    if (layout == CountryLayout::MaxMind)
        return {{"127.0.0.1/32", "SE"}, {"127.0.0.2/32", "DE/AT"}, {"127.0.0.3/32", "/FR"},
                {"127.0.0.4/32", "gb"}, {"::1/128", "NL/BE"},      {"2001:db8::/32", "/JP"}};
    return {{"127.0.0.1/32", "SE"}, {"127.0.0.2/32", "DE"}, {"127.0.0.3/32", "FR"},
            {"127.0.0.4/32", "gb"}, {"::1/128", "NL"},      {"2001:db8::/32", "JP"}};
}

// Returns null when opening fails: the EXPECT checks record the failure but don't stop the test,
// and a function that returns a value can't use ASSERT. Callers therefore assert on the pointer
// before they use it.
std::unique_ptr<CountryDatabase> openOrFail(const fs::path& file) {
    CountryDatabase::Opening opening = CountryDatabase::open(file);
    EXPECT_EQ(opening.error, "");
    EXPECT_NE(opening.database, nullptr);
    // The move is needed because a unique_ptr that is a member of a local object is not moved by a
    // plain return.
    return std::move(opening.database);
}

} // namespace

TEST(CountryDatabase, LooksUpAddressesInEitherLayout) {
    TempFolder folder("sievegate-country");
    const struct {
        const char* what;
        TestDatabase database;
        std::vector<Lookup> lookups; // besides commonLookups
    } cases[] = {
        {"MaxMind's layout, IPv6 tree",
         {CountryLayout::MaxMind, networks(CountryLayout::MaxMind), 6, "GeoLite2-Country"},
         {{"::1", "NL"},
          {"[::1]", "NL"},
          {"0:0:0:0:0:0:0:1", "NL"},
          {"2001:db8::1", "JP"}, // only a registered country
          {"[2001:DB8:ffff::1]", "JP"},
          {"::2", ""},
          {"2001:db9::1", ""}}},
        {"flat layout, IPv6 tree",
         {CountryLayout::Flat, networks(CountryLayout::Flat), 6, ""},
         {{"::1", "NL"}, {"[::1]", "NL"}, {"2001:db8::1", "JP"}, {"::2", ""}}},
        {"flat layout, IPv4 tree",
         {CountryLayout::Flat,
          {{"127.0.0.1/32", "SE"},
           {"127.0.0.2/32", "DE"},
           {"127.0.0.3/32", "FR"},
           {"127.0.0.4/32", "gb"}},
          4,
          ""},
         {{"::1", ""}, {"2001:db8::1", ""}}},
    };
    // Gives each case a file of its own in the shared folder: db0.mmdb, db1.mmdb and so on.
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = writeTestDatabase(
            folder.path() / ("db" + std::to_string(number++) + ".mmdb"), c.database);
        const auto database = openOrFail(file);
        ASSERT_NE(database, nullptr);
        // Goes through pointers so that neither list of look-ups is copied.
        for (const std::vector<Lookup>* lookups : {&commonLookups, &c.lookups}) {
            for (const Lookup& lookup : *lookups)
                EXPECT_EQ(database->countryOf(lookup.address), lookup.country) << lookup.address;
        }
    }
}

// Covers the ways opening can fail, from a missing path to a readable database of another kind. A
// failed opening gives a null database and a message that says why and names the file.
TEST(CountryDatabase, FilesThatAreNoCountryDatabaseDoNotOpen) {
    TempFolder folder("sievegate-country");
    // A well-formed database whose records hold numbers instead of countries. Its type can be
    // read, so the message can say what it is.
    const fs::path asn = writeTestDatabase(
        folder.path() / "GeoLite2-ASN.mmdb",
        {CountryLayout::Asn, {{"127.0.0.2/32", "64500"}, {"::1/128", "64501"}}, 6, "GeoLite2-ASN"});
    // A record that names no country, under a type that says nothing.
    const fs::path empty =
        writeTestDatabase(folder.path() / "empty.mmdb",
                          {CountryLayout::MaxMind, {{"127.0.0.2/32", ""}}, 6, "Sievegate-Test"});
    const fs::path text = folder.write("text.mmdb", "127.0.0.2 DE\n");
    const fs::path nothing = folder.write("nothing.mmdb", "");
    // A folder with the right ending, to show that the name alone doesn't make it a file.
    fs::create_directory(folder.path() / "folder.mmdb");
    const struct {
        fs::path file;
        const char* says;
    } cases[] = {
        {folder.path() / "missing.mmdb", "does not exist"},
        {folder.path() / "folder.mmdb", "is not a file"},
        {text, "is not a MaxMind DB"},
        {nothing, "is not a MaxMind DB"},
        {asn, "holds no country data (it is a GeoLite2-ASN database)"},
        {empty, "holds no country data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        const CountryDatabase::Opening opening = CountryDatabase::open(c.file);
        EXPECT_EQ(opening.database, nullptr);
        // Looks for part of the message only, since the path in it changes with the temporary
        // folder.
        EXPECT_NE(opening.error.find(c.says), std::string::npos) << opening.error;
        EXPECT_NE(opening.error.find(c.file.string()), std::string::npos) << opening.error;
    }

    // A type that says "Country" or "City" is enough, whatever the records hold.
    for (const char* type : {"GeoLite2-Country", "DBIP-City-Lite"}) {
        SCOPED_TRACE(type);
        const fs::path file =
            writeTestDatabase(folder.path() / (std::string(type) + ".mmdb"),
                              {CountryLayout::MaxMind, {{"127.0.0.2/32", ""}}, 6, type});
        // The same records as in empty.mmdb, which was refused; only the type differs, so it is
        // the type that lets this file open.
        const auto database = openOrFail(file);
        ASSERT_NE(database, nullptr);
        EXPECT_EQ(database->databaseType(), type);
        // Opening on the strength of the type promises nothing about the records: this address is
        // listed, but without a country.
        EXPECT_EQ(database->countryOf("127.0.0.2"), "");
    }
}

// Builds a small tree of folders for each case and checks which file the search returns. The order
// is the data folder, then the system folders as given; within a folder, known names come before
// others, and the others go by name. Content decides in the end: a file called
// GeoLite2-Country.mmdb that holds ASN data is passed over.
TEST(CountryDatabase, FindsTheFirstCountryDatabaseAcrossFolders) {
    TempFolder folder("sievegate-country");
    // The two databases are written once and copied into place under the names each case needs.
    // Their own folder is not among those searched.
    const fs::path country =
        writeTestDatabase(folder.path() / "country.source",
                          {CountryLayout::Flat, {{"127.0.0.2/32", "DE"}}, 6, "ip-location-db"});
    const fs::path asn = writeTestDatabase(
        folder.path() / "asn.source", {CountryLayout::Asn, {{"127.0.0.2/32", "64500"}}, 6, ""});
    // What a file really holds, apart from what its name claims.
    enum Kind { Country, Asn, Text };
    const struct {
        const char* what;
        std::vector<std::pair<const char*, Kind>> files; // under data/, system1/, system2/
        const char* found;                               // relative; "" for none
    } cases[] = {
        {"nothing anywhere", {}, ""},
        {"the data folder first",
         {{"data/zzz.mmdb", Country}, {"system1/GeoLite2-Country.mmdb", Country}},
         "data/zzz.mmdb"},
        {"the system folders in their order",
         {{"system2/GeoLite2-Country.mmdb", Country}, {"system1/other.mmdb", Country}},
         "system1/other.mmdb"},
        {"known names in their order",
         {{"system1/dbip-city-lite.mmdb", Country},
          {"system1/GeoLite2-City.mmdb", Country},
          {"system1/iptoasn-country.mmdb", Country},
          {"system1/dbip-country-lite.mmdb", Country},
          {"system1/geo-whois-asn-country.mmdb", Country},
          {"system1/a.mmdb", Country}},
         "system1/geo-whois-asn-country.mmdb"},
        {"the last known name before other names",
         {{"system1/dbip-city-lite.mmdb", Country}, {"system1/a.mmdb", Country}},
         "system1/dbip-city-lite.mmdb"},
        {"other names in name order",
         {{"system1/b.mmdb", Country}, {"system1/a.mmdb", Country}, {"system1/c.mmdb", Country}},
         "system1/a.mmdb"},
        {"databases without countries and other files are passed over",
         {{"data/GeoLite2-Country.mmdb", Asn},
          {"data/a.mmdb", Text},
          {"data/b.txt", Country},
          {"data/c.mmdb.old", Country},
          {"system1/GeoLite2-ASN.mmdb", Asn},
          {"system2/z.mmdb", Country}},
         "system2/z.mmdb"},
        {"nothing with countries", {{"data/GeoLite2-Country.mmdb", Asn}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new root for each case, so that files of an earlier case can't be found.
        TempFolder root("sievegate-country");
        for (const auto& [name, kind] : c.files) {
            const fs::path file = root.path() / name;
            // The name includes its folder, such as system1/a.mmdb, and copy_file doesn't create
            // missing folders.
            fs::create_directories(file.parent_path());
            if (kind == Text)
                root.write(name, "not a database\n");
            else
                fs::copy_file(kind == Country ? country : asn, file);
        }
        const fs::path r = root.path();
        // An empty name must stay an empty result; joined with the root it would turn into the
        // root's own path.
        const std::string expected = *c.found ? (r / c.found).string() : std::string();
        EXPECT_EQ(findCountryDatabase(r / "data", {r / "system1", r / "system2"}), expected);
        // When the match lies in a system folder, the search must give the same result with no
        // data folder set at all. Cases found under data/ are left out, as their answer would
        // change.
        if (std::string(c.found).starts_with("system")) {
            EXPECT_EQ(findCountryDatabase({}, {r / "system1", r / "system2"}), expected);
        }
    }
}

// Four threads share one open database and ask it without a lock, 500 rounds each. With the 18
// common look-ups and ::1, that makes 4 * 500 * 19 = 38000 answers, each of which must be right.
TEST(CountryDatabase, AnswersSeveralThreadsAtOnce) {
    TempFolder folder("sievegate-country");
    const auto database = openOrFail(writeTestDatabase(
        folder.path() / "country.mmdb",
        {CountryLayout::MaxMind, networks(CountryLayout::MaxMind), 6, "GeoLite2-Country"}));
    ASSERT_NE(database, nullptr);
    // Atomic because all the threads may add to it. Counting wrong answers gives one check at the
    // end instead of a failure message for each look-up.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Captures by reference, which holds only because the threads are joined before database
        // and wrong go out of scope.
        threads.emplace_back([&] {
            for (int round = 0; round < 500; ++round) {
                for (const Lookup& lookup : commonLookups) {
                    if (database->countryOf(lookup.address) != lookup.country)
                        ++wrong;
                }
                if (database->countryOf("::1") != "NL")
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace sievegate
