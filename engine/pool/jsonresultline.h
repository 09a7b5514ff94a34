#pragma once

#include "engine/pool/proxyrecord.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace sievegate {

// One line of sievegate-check --format jsonl as an outcome checked at checkedAt:
// the entry (its "protocol" names the protocol of an entry without a scheme),
// "status" "Success" or "Failed" (a row that was not checked gives nullopt),
// the error, and of a working row its latency, exit address, anonymity and
// country. nullopt for a line that is no such result.
std::optional<PoolOutcome> outcomeOfJsonLine(std::string_view line, std::int64_t checkedAt);

} // namespace sievegate
