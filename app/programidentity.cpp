/*
 * Holds one process-wide identity in a function-local static; until SetIdentity replaces its
 * value, CurrentIdentity gives empty strings.
 */
#include "app/programidentity.h"

#include <utility>

namespace sievegate {

namespace {
ProgramIdentity& identityStore() {
    static ProgramIdentity identity;
    return identity;
}
} // namespace

const ProgramIdentity& CurrentIdentity() {
    return identityStore();
}

void SetIdentity(ProgramIdentity identity) {
    identityStore() = std::move(identity);
}

} // namespace sievegate
