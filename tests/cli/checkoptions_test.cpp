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

TEST(CheckOptions, LeavesUnsetValuesToTheSettingsFile) {
    const CheckOptions o = parseCheckOptions({});
    EXPECT_FALSE(o.testUrl || o.connectTimeout || o.readTimeout || o.userAgent ||
                 o.defaultProtocol || o.parallelChecks);
    EXPECT_FALSE(o.sequential || o.help || o.version);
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
    };
    for (const auto& args : bad)
        EXPECT_THROW(parseCheckOptions(args), std::invalid_argument) << args.front();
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
