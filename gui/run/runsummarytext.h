#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sievegate {

class RunTally;

// The run summary's tables as text, one table after another, columns
// separated by tabs: what "Copy" of the summary window puts on the clipboard.
QString runSummaryTables(const RunTally& tally, const std::vector<std::string>& sourceNames);

// How many sources the tally's rows came from.
std::size_t sourcesWithRows(const RunTally& tally);

// "12,345 (67.8%)": a count and its share of total.
QString countAndShare(std::size_t count, std::size_t total);

// A latency in microseconds as milliseconds: tenths below 10 ms.
QString latencyText(std::int64_t microseconds);

} // namespace sievegate
