/*
 * Turns a TestDatabase into command-line arguments for a Perl script, which writes the database
 * file; a missing perl or a failed run becomes an exception.
 */
#include "tests/support/countrydatabases.h"

#include "tests/support/realservers/childprocess.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sievegate::testsupport {

namespace {

const char* layoutName(CountryLayout layout) {
    switch (layout) {
    case CountryLayout::MaxMind:
        return "maxmind";
    case CountryLayout::Flat:
        return "flat";
    case CountryLayout::Asn:
        return "asn";
    }
    // Reached only with a value outside the enumeration.
    return "";
}

} // namespace

std::filesystem::path writeTestDatabase(const std::filesystem::path& file,
                                        const TestDatabase& database) {
    const std::filesystem::path perl = findProgram("perl");
    if (perl.empty())
        throw std::runtime_error("perl is not installed");
    // The script takes its arguments by position: layout, IP version, database type and output
    // file, then the networks.
    std::vector<std::string> argv = {perl.string(),
                                     COUNTRY_MMDB_SCRIPT,
                                     layoutName(database.layout),
                                     std::to_string(database.ipVersion),
                                     database.databaseType.empty() ? std::string("Sievegate-Test")
                                                                   : database.databaseType,
                                     file.string()};
    for (const auto& [network, value] : database.networks)
        argv.push_back(network + "=" + value);
    // The log lies next to the database. It supplies the text of the exception and is removed only
    // after success, so a failed run leaves it behind.
    const std::filesystem::path log = file.string() + ".log";
    if (ChildProcess::run(argv, log) != 0) {
        std::ifstream in(log);
        throw std::runtime_error("make-country-mmdb.pl failed: " +
                                 std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::filesystem::remove(log);
    return file;
}

} // namespace sievegate::testsupport
