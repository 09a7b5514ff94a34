/*
 * Converts anonymity levels to their names and back through one table indexed by the enum's value,
 * so the table must keep the enum's order.
 */
#include "engine/facts/proxyfacts.h"

#include "engine/platform/asciicase.h"

#include <array>
#include <cstddef>

namespace sievegate {

namespace {

constexpr std::array<std::string_view, 4> anonymityNames = {"unknown", "transparent", "anonymous",
                                                            "elite"};

} // namespace

std::string_view anonymityName(Anonymity anonymity) {
    // The index is not checked: the argument must be one of the enum's values, 0 to 3.
    return anonymityNames[static_cast<std::size_t>(anonymity)];
}

std::optional<Anonymity> anonymityNamed(std::string_view name) {
    for (std::size_t i = 0; i < anonymityNames.size(); ++i)
        if (equalsIgnoringAsciiCase(name, anonymityNames[i]))
            return static_cast<Anonymity>(i);
    return std::nullopt;
}

} // namespace sievegate
