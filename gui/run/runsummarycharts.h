#pragma once

#include <string>
#include <vector>

class QChart;

namespace sievegate {

class RunTally;

// The charts of the run summary, each a new chart of its own for a view to
// take: the outcome by error text, largest on top, with counts and shares;
// the working rows' latencies with the median and the 90th percentile marked;
// the working rows by country and by anonymity; the working share per source.
namespace runsummarycharts {

QChart* outcomes(const RunTally& tally);
QChart* latency(const RunTally& tally);
QChart* countries(const RunTally& tally);
QChart* anonymity(const RunTally& tally);
QChart* sources(const RunTally& tally, const std::vector<std::string>& names);

} // namespace runsummarycharts

} // namespace sievegate
