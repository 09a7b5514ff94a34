#pragma once

#include "pool/pooloptions.h"

namespace sievegate {
class PoolStore;
}

namespace sievegate::pool {

// sievegate-pool list: the records through the filters, in the format asked
// for. Throws with a message for the user when the output can't be written.
void writePoolList(PoolStore& pool, const PoolOptions& options);

// sievegate-pool sources: a table of each source and what it yielded.
void writeSourceTable(PoolStore& pool);

} // namespace sievegate::pool
