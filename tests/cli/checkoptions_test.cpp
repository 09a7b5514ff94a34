#include "cli/checkoptions.h"
#include "cli/progressline.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sievegate::cli::CheckOptions;
using sievegate::cli::parseCheckOptions;

TEST(CheckOptions, ReadsEveryOptionInBothSpellings) {
    const CheckOptions o = parseCheckOptions(
        {"--test-url", "http://origin.test/", "--connect-timeout=0x10", "--read-timeout", "-1",
         "--user-agent=", "--protocol", "SOCKS5", "--sequential", "--pages", "out", "-o",
         "list.csv", "--parallel=0x1000", "a.txt", "-", "--", "--odd-name.txt"});
    EXPECT_EQ(o.testUrl, "http://origin.test/");
    EXPECT_EQ(o.connectTimeout, 16);
    EXPECT_EQ(o.readTimeout, -1);
    EXPECT_EQ(o.userAgent, "");
    EXPECT_EQ(o.defaultProtocol, "socks5");
    EXPECT_TRUE(o.sequential);
    EXPECT_EQ(o.pagesFolder, "out");
    EXPECT_EQ(o.outputFile, "list.csv");
    EXPECT_EQ(o.parallelChecks, 4096);
    EXPECT_EQ(o.inputFiles, (std::vector<std::string>{"a.txt", "-", "--odd-name.txt"}));
    EXPECT_EQ(parseCheckOptions({"-j", "7"}).parallelChecks, 7);
    EXPECT_EQ(parseCheckOptions({"-j", "0"}).parallelChecks, 0); // automatic
    EXPECT_EQ(parseCheckOptions({"--parallel", "100000"}).parallelChecks, 100000);
}

TEST(CheckOptions, ReadsWhatToWriteAndWhichRows) {
    const CheckOptions o = parseCheckOptions(
        {"--expect", "<title>Judge</title>", "--geo-db=/var/lib/geo.mmdb", "--format", "JSONL",
         "--working-only", "--anonymity=Anonymous", "--country", "DE,fr", "--max-latency=1500"});
    EXPECT_EQ(o.expectedText, "<title>Judge</title>");
    EXPECT_EQ(o.geoDatabase, "/var/lib/geo.mmdb");
    EXPECT_EQ(o.format, sievegate::ExportFormat::Jsonl);
    EXPECT_TRUE(o.filter.workingOnly);
    EXPECT_EQ(o.filter.leastAnonymity, sievegate::Anonymity::Anonymous);
    EXPECT_EQ(o.filter.countries, (std::vector<std::string>{"DE", "FR"}));
    EXPECT_EQ(o.filter.maxLatencyMicroseconds, 1500000);

    // An empty text to expect is given, and turns the check off.
    EXPECT_EQ(parseCheckOptions({"--expect="}).expectedText, "");
    EXPECT_EQ(parseCheckOptions({"--format", "list"}).format, sievegate::ExportFormat::List);
    EXPECT_EQ(parseCheckOptions({"--format=full"}).format, sievegate::ExportFormat::Full);
    EXPECT_EQ(parseCheckOptions({"--anonymity", "elite"}).filter.leastAnonymity,
              sievegate::Anonymity::Elite);
    EXPECT_EQ(parseCheckOptions({"--max-latency", "0"}).filter.maxLatencyMicroseconds, 0);
    // The last --country counts.
    EXPECT_EQ(parseCheckOptions({"--country", "DE", "--country", "us"}).filter.countries,
              std::vector<std::string>{"US"});
}

TEST(CheckOptions, LeavesUnsetValuesToTheSettingsFile) {
    const CheckOptions o = parseCheckOptions({});
    EXPECT_FALSE(o.testUrl || o.connectTimeout || o.readTimeout || o.userAgent ||
                 o.defaultProtocol || o.parallelChecks);
    EXPECT_FALSE(o.sequential || o.help || o.version);
    EXPECT_FALSE(o.expectedText || o.geoDatabase);
    EXPECT_EQ(o.format, sievegate::ExportFormat::Csv);
    EXPECT_FALSE(o.filter.workingOnly || o.filter.maxLatencyMicroseconds);
    EXPECT_EQ(o.filter.leastAnonymity, sievegate::Anonymity::Unknown);
    EXPECT_TRUE(o.filter.countries.empty());
    EXPECT_TRUE(o.inputFiles.empty());
}

TEST(CheckOptions, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--connect-timeout", "3s"},
        {"--read-timeout"},
        {"--sequential=yes"},
        {"-o"},
        {"-o", ""},
        {"--pages="},
        {"-j"},
        {"-j", "many"},
        {"--parallel", "-1"},
        {"--parallel=100001"},
        {"-j", "4k"},
        {"--expect"},
        {"--geo-db"},
        {"--geo-db="},
        {"--format", "json"},
        {"--format="},
        {"--working-only=yes"},
        {"--anonymity", "unknown"},
        {"--anonymity", "high"},
        {"--country", "DEU"},
        {"--country", "DE,"},
        {"--country="},
        {"--max-latency", "-1"},
        {"--max-latency", "1.5"},
        {"--max-latency"},
    };
    for (const auto& args : bad)
        EXPECT_THROW(parseCheckOptions(args), std::invalid_argument) << args.front();
}

TEST(CheckOptions, SaysWhatAValueShouldBe) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--format", "json"}, "--format needs csv, full, jsonl or list, not \"json\""},
        {{"--anonymity=high"}, "--anonymity needs transparent, anonymous or elite, not \"high\""},
        {{"--country", "DE;FR"},
         "--country needs two-letter country codes separated by commas, not \"DE;FR\""},
        {{"--max-latency", "-5"},
         "--max-latency needs a whole number of milliseconds from 0, not \"-5\""},
    };
    for (const auto& [args, message] : cases) {
        try {
            parseCheckOptions(args);
            ADD_FAILURE() << "accepted " << args.front();
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST(ProgressText, ShowsCountsRateAndTimeLeft) {
    using namespace std::chrono_literals;
    EXPECT_EQ(sievegate::cli::progressText({50, 20, 30}, 200, 10s),
              "50/200 rows, 20 success, 30 failed, 5.0 rows/s, 0:30 left");
    EXPECT_EQ(sievegate::cli::progressText({0, 0, 0}, 10, 0s),
              "0/10 rows, 0 success, 0 failed, 0.0 rows/s, --:-- left");
    EXPECT_EQ(sievegate::cli::progressText({1, 1, 0}, 3602, 1s),
              "1/3602 rows, 1 success, 0 failed, 1.0 rows/s, 1:00:01 left");
}

} // namespace
