#include "engine/facts/proxyfacts.h"

#include <boost/beast/core/string.hpp>

#include <array>
#include <cstddef>

namespace sievegate {

namespace {

constexpr std::array<std::string_view, 4> anonymityNames = {"unknown", "transparent", "anonymous",
                                                            "elite"};

} // namespace

std::string_view anonymityName(Anonymity anonymity) {
    return anonymityNames[static_cast<std::size_t>(anonymity)];
}

std::optional<Anonymity> anonymityNamed(std::string_view name) {
    for (std::size_t i = 0; i < anonymityNames.size(); ++i)
        if (boost::beast::iequals(
                boost::beast::string_view(name.data(), name.size()),
                boost::beast::string_view(anonymityNames[i].data(), anonymityNames[i].size())))
            return static_cast<Anonymity>(i);
    return std::nullopt;
}

} // namespace sievegate
