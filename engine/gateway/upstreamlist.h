#pragma once

#include "engine/export/rowfilter.h"
#include "engine/gateway/upstream.h"
#include "engine/list/protocol.h"

#include <string>
#include <vector>

namespace sievegate {

// Which rows of a list become upstreams.
struct UpstreamListOptions {
    // The protocol of a line that names none ("host:port").
    Protocol defaultProtocol = Protocol::Http;
    // --country, --anonymity, --max-latency: conditions on what a check learnt.
    RowFilter filter;
};

// The upstreams of a list text (UTF-8): any list the checker reads, one proxy a
// line, and the checker's JSON lines (--format jsonl), of which only rows that
// worked count and which bring country, anonymity and latency for the filter.
// A filter on facts drops the rows of plain lines, which have none.
std::vector<Upstream> upstreamsOfText(const std::string& text, const UpstreamListOptions& options);

// The same for a list file, read and decoded as the checker does. Throws
// ListFileError.
std::vector<Upstream> readUpstreamList(const std::string& fileName,
                                       const UpstreamListOptions& options);

} // namespace sievegate
