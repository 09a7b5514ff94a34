#include "engine/facts/proxyfacts.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace sievegate {

namespace {

constexpr std::array<std::string_view, 4> anonymityNames = {"unknown", "transparent", "anonymous",
                                                            "elite"};

// ASCII letters compared without regard to case; lowerName is in lower case.
bool equalIgnoringCase(std::string_view text, std::string_view lowerName) {
    return std::equal(text.begin(), text.end(), lowerName.begin(), lowerName.end(),
                      [](char a, char b) {
                          return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
                      });
}

} // namespace

std::string_view anonymityName(Anonymity anonymity) {
    return anonymityNames[static_cast<std::size_t>(anonymity)];
}

std::optional<Anonymity> anonymityNamed(std::string_view name) {
    for (std::size_t i = 0; i < anonymityNames.size(); ++i)
        if (equalIgnoringCase(name, anonymityNames[i]))
            return static_cast<Anonymity>(i);
    return std::nullopt;
}

} // namespace sievegate
