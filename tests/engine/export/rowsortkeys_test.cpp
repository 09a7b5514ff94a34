/*
 * Pins down how list rows are ordered: first for pairs of strings, where runs of digits count as
 * numbers, then for whole columns. The column test feeds six fixed rows, each with its position,
 * into a key collector made for one column and reads back the positions in sorted order. Both
 * directions start from the same rows.
 */
#include "engine/export/rowsortkeys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sievegate {
namespace {

TEST(NaturalCompareTest, ReadsNumbersAsNumbers) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"192.0.2.9:80", "192.0.2.10:80", -1},
        {"192.0.2.10:80", "192.0.2.10:8080", -1},
        {"10.0.0.1", "9.0.0.1", 1},
        {"007", "7", -1}, // equal values: the bytes decide, so the order is total
        {"a0010b", "a9b", 1},
        {"Read timed out.", "read timed out.", -1},
        {"Read timed out", "Read timed out.", -1},
        {"Socket Error # 10061", "Socket Error # 111", 1},
        {"socks5://a", "socks5://a", 0},
        {"", "a", -1},
        {"x", "1", 1},
    };
    for (const auto& c : cases) {
        const int order = naturalCompare(c.a, c.b);
        // Only the sign of the result matters, so it is reduced to -1, 0 or 1; a result of 5 gives
        // 1 - 0 = 1. The swapped call must give the opposite sign, or a sort could not rely on the
        // comparison.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
        const int reverse = naturalCompare(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order) << c.b << " vs " << c.a;
    }
}

struct Row {
    std::string address;
    RowStatus status;
    std::string error;
    std::optional<ProxyFacts> facts;
};

ProxyFacts factsOf(std::int64_t latency, std::string exit, Anonymity anonymity,
                   std::string country) {
    ProxyFacts facts;
    facts.timings.firstByte = latency;
    facts.exitAddress = std::move(exit);
    facts.anonymity = anonymity;
    facts.country = std::move(country);
    return facts;
}

TEST(RowSortKeysTest, OrdersEachColumnWithEmptyValuesLast) {
    // Positions 0..5; ties keep list order in both directions.
    const std::vector<Row> rows = {
        {"192.0.2.10:80", RowStatus::Success, "",
         factsOf(25000, "198.51.100.7", Anonymity::Elite, "DE")},
        {"192.0.2.9:80", RowStatus::Failed, "Read timed out.", std::nullopt},
        {"192.0.2.9:8080", RowStatus::Success, "",
         factsOf(3000, "198.51.100.10", Anonymity::Transparent, "")},
        {"192.0.2.100:80", RowStatus::NotChecked, "", std::nullopt},
        {"192.0.2.1:80", RowStatus::Success, "", factsOf(-1, "", Anonymity::Unknown, "FR")},
        {"192.0.2.2:80", RowStatus::Failed, "Connection refused.", std::nullopt},
    };
    using Order = std::vector<std::uint32_t>;
    // Descending is not the ascending list reversed. Under Latency, 3000 and 25000 swap places,
    // but rows 1, 3, 4 and 5 stay last in list order; row 4 is among them because -1 counts as no
    // latency. Anonymity::Unknown does count as a value, so row 4 leads that column when
    // ascending.
    const struct {
        RowSortColumn column;
        Order ascending;
        Order descending;
    } cases[] = {
        {RowSortColumn::Entry, {4, 5, 1, 2, 0, 3}, {3, 0, 2, 1, 5, 4}},
        {RowSortColumn::Status, {1, 5, 3, 0, 2, 4}, {0, 2, 4, 3, 1, 5}},
        {RowSortColumn::Error, {5, 1, 0, 2, 3, 4}, {1, 5, 0, 2, 3, 4}},
        {RowSortColumn::Latency, {2, 0, 1, 3, 4, 5}, {0, 2, 1, 3, 4, 5}},
        {RowSortColumn::ExitAddress, {0, 2, 1, 3, 4, 5}, {2, 0, 1, 3, 4, 5}},
        {RowSortColumn::Anonymity, {4, 2, 0, 1, 3, 5}, {0, 2, 4, 1, 3, 5}},
        {RowSortColumn::Country, {0, 4, 1, 2, 3, 5}, {4, 0, 1, 2, 3, 5}},
    };
    std::vector<ProxyEntry> entries;
    for (const Row& row : rows)
        entries.emplace_back(Protocol::Http, row.address);
    for (const auto& c : cases) {
        for (const bool descending : {false, true}) {
            // Each direction needs new keys, because sortedPositions is called on an rvalue and
            // may use the object up.
            RowSortKeys keys(c.column);
            // A row without facts passes null. The pointers lead into rows, which outlives the
            // keys.
            for (std::uint32_t i = 0; i < rows.size(); ++i)
                keys.add(i, {entries[i], rows[i].status, rows[i].error,
                             rows[i].facts ? &*rows[i].facts : nullptr});
            EXPECT_EQ(std::move(keys).sortedPositions(descending),
                      descending ? c.descending : c.ascending)
                << "column " << static_cast<int>(c.column) << (descending ? " descending" : "");
        }
    }
}

} // namespace
} // namespace sievegate
