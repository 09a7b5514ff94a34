#pragma once

#include "engine/export/exportrow.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

// What rows can be ordered by: the list's columns.
enum class RowSortColumn : std::uint8_t {
    Entry,
    Status,
    Error,
    Latency,
    ExitAddress,
    Anonymity,
    Country,
    // What a pool remembers (ExportRow::history): the share of the recent
    // checks that worked, and when the proxy last worked.
    Uptime,
    LastWorking,
};

// Orders texts as people read them: runs of digits by their value (so
// "192.0.2.9" comes before "192.0.2.10"), letters without regard to ASCII case,
// other characters by their bytes; texts equal in that way by their bytes.
// <0, 0 or >0 like strcmp.
int naturalCompare(std::string_view a, std::string_view b);

// Appends the text's natural sort key to out: keys compared byte by byte
// order their texts as naturalCompare does, up to its final tie-break. A run
// of digits becomes '0', the count of its digits without leading zeros and
// those digits (so a number sorts where its first digit would among other
// characters), a letter its lower case, any other byte itself.
void appendNaturalSortKey(std::string& out, std::string_view text);

// The sort keys of a list's rows by one column. The keys are copied out of the
// rows, so they can be taken on the thread that owns the list and sorted on
// another while the list goes on changing.
class RowSortKeys {
public:
    explicit RowSortKeys(RowSortColumn column);

    void reserve(std::size_t rows);
    // The key of the row at position.
    void add(std::uint32_t position, const ExportRow& row);
    std::size_t size() const { return m_keys.size(); }

    // The positions added, ordered by their keys: numbers as numbers, texts
    // with naturalCompare, rows without a value last in either direction, and
    // rows of equal keys in the order of their positions.
    std::vector<std::uint32_t> sortedPositions(bool descending) &&;

private:
    struct Key {
        // A number column's value; a text column's first eight key bytes.
        std::uint64_t number = 0;
        std::uint32_t textStart = 0;
        std::uint32_t textLength = 0;
        std::uint32_t position = 0;
        bool empty = false;
    };

    void addText(Key& key, std::string_view text);
    bool byText() const;

    RowSortColumn m_column;
    std::vector<Key> m_keys;
    // The natural sort keys of a text column's texts, one after another.
    std::string m_texts;
    std::string m_caption; // an entry's caption, before it becomes a key
};

} // namespace sievegate
