#include "engine/export/rowfilter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sievegate {
namespace {

struct NamedRow {
    std::string name;
    RowStatus status;
    std::optional<ProxyFacts> facts;
};

ProxyFacts factsOf(Anonymity anonymity, std::string country, std::int64_t latency) {
    ProxyFacts facts;
    facts.anonymity = anonymity;
    facts.country = std::move(country);
    facts.timings = {100, 200, latency, latency < 0 ? -1 : latency + 100};
    return facts;
}

const std::vector<NamedRow>& filterRows() {
    static const std::vector<NamedRow> rows = {
        {"unchecked", RowStatus::NotChecked, std::nullopt},
        {"failed", RowStatus::Failed, std::nullopt},
        {"working, no facts", RowStatus::Success, std::nullopt},
        {"anonymous DE 12ms", RowStatus::Success, factsOf(Anonymity::Anonymous, "DE", 12000)},
        {"elite 3ms", RowStatus::Success, factsOf(Anonymity::Elite, "", 3000)},
        {"transparent de 12.001ms", RowStatus::Success,
         factsOf(Anonymity::Transparent, "de", 12001)},
        {"unknown FR no latency", RowStatus::Success, factsOf(Anonymity::Unknown, "FR", -1)},
    };
    return rows;
}

struct FilterCase {
    std::string what;
    RowFilter filter;
    std::vector<std::string> kept;
};

TEST(RowFilterTest, KeepsTheRowsThatMeetEveryCondition) {
    auto filter = [](auto set) {
        RowFilter f;
        set(f);
        return f;
    };
    const std::vector<FilterCase> cases = {
        {"none",
         {},
         {"unchecked", "failed", "working, no facts", "anonymous DE 12ms", "elite 3ms",
          "transparent de 12.001ms", "unknown FR no latency"}},
        {"working only",
         filter([](RowFilter& f) { f.workingOnly = true; }),
         {"working, no facts", "anonymous DE 12ms", "elite 3ms", "transparent de 12.001ms",
          "unknown FR no latency"}},
        {"at least transparent",
         filter([](RowFilter& f) { f.leastAnonymity = Anonymity::Transparent; }),
         {"anonymous DE 12ms", "elite 3ms", "transparent de 12.001ms"}},
        {"at least anonymous",
         filter([](RowFilter& f) { f.leastAnonymity = Anonymity::Anonymous; }),
         {"anonymous DE 12ms", "elite 3ms"}},
        {"elite", filter([](RowFilter& f) { f.leastAnonymity = Anonymity::Elite; }), {"elite 3ms"}},
        {"DE, either case",
         filter([](RowFilter& f) { f.countries = {"DE"}; }),
         {"anonymous DE 12ms", "transparent de 12.001ms"}},
        {"FR or US",
         filter([](RowFilter& f) {
             f.countries = {"US", "FR"};
         }),
         {"unknown FR no latency"}},
        {"latency up to 12 ms, inclusive",
         filter([](RowFilter& f) { f.maxLatencyMicroseconds = 12000; }),
         {"anonymous DE 12ms", "elite 3ms"}},
        {"latency 0", filter([](RowFilter& f) { f.maxLatencyMicroseconds = 0; }), {}},
        {"anonymous in DE",
         filter([](RowFilter& f) {
             f.leastAnonymity = Anonymity::Anonymous;
             f.countries = {"DE"};
         }),
         {"anonymous DE 12ms"}},
        {"not checked",
         filter([](RowFilter& f) { f.status = RowStatus::NotChecked; }),
         {"unchecked"}},
        {"failed", filter([](RowFilter& f) { f.status = RowStatus::Failed; }), {"failed"}},
        {"working and failed: none",
         filter([](RowFilter& f) {
             f.workingOnly = true;
             f.status = RowStatus::Failed;
         }),
         {}},
        {"transparent up to 20 ms, working",
         filter([](RowFilter& f) {
             f.workingOnly = true;
             f.leastAnonymity = Anonymity::Transparent;
             f.maxLatencyMicroseconds = 20000;
         }),
         {"anonymous DE 12ms", "elite 3ms", "transparent de 12.001ms"}},
    };
    const ProxyEntry entry(Protocol::Http, "192.0.2.1:3128");
    for (const FilterCase& c : cases) {
        std::vector<std::string> kept;
        for (const NamedRow& row : filterRows())
            if (c.filter.matches({entry, row.status, "", row.facts ? &*row.facts : nullptr}))
                kept.push_back(row.name);
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

TEST(RowFilterTest, FindsTheEntryTextInTheCaption) {
    // The text may lie in the address, in the scheme or across both, in any case.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},           {"192.0.2", true},      {":1080", true}, {"USER", true},
        {"socks5", true},     {"SOCKS5://192", true}, {"5://1", true}, {"http", false},
        {"192.0.2.2", false}, {"secret ", false},
    };
    const ProxyEntry entry(Protocol::Socks5, "192.0.2.1:1080:user:secret");
    for (const auto& [text, found] : cases) {
        RowFilter filter;
        filter.entryText = text;
        EXPECT_EQ(filter.matches({entry, RowStatus::Failed, "", nullptr}), found) << text;
        EXPECT_EQ(filter.passesEverything(), text.empty()) << text;
    }
}

TEST(RowFilterTest, ReadsTheOptionValues) {
    const std::vector<std::pair<std::string, std::optional<Anonymity>>> levels = {
        {"transparent", Anonymity::Transparent},
        {"Anonymous", Anonymity::Anonymous},
        {"ELITE", Anonymity::Elite},
        {"unknown", std::nullopt},
        {"anon", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, level] : levels)
        EXPECT_EQ(leastAnonymityNamed(text), level) << text;

    using Codes = std::vector<std::string>;
    const std::vector<std::pair<std::string, std::optional<Codes>>> countries = {
        {"DE", Codes{"DE"}},      {"DE,fr", Codes{"DE", "FR"}}, {" de , Us ", Codes{"DE", "US"}},
        {"", std::nullopt},       {"DE,", std::nullopt},        {",DE", std::nullopt},
        {"DE,,FR", std::nullopt}, {"DEU", std::nullopt},        {"D", std::nullopt},
        {"D1", std::nullopt},     {"\xC3\x9C", std::nullopt}, // "Ü": two bytes, no ASCII letters
        {"DE;FR", std::nullopt},
    };
    for (const auto& [text, codes] : countries)
        EXPECT_EQ(countryCodesOf(text), codes) << text;

    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> latencies = {
        {"0", 0},
        {"250", 250000},
        {"0x10", 16000},
        {"2147483647", std::int64_t{2147483647} * 1000},
        {"-1", std::nullopt},
        {"$FFFFFFFF", std::nullopt},
        {"1.5", std::nullopt},
        {"10ms", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, limit] : latencies)
        EXPECT_EQ(latencyLimitOf(text), limit) << text;
}

} // namespace
} // namespace sievegate
