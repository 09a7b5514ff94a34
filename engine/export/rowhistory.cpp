/*
 * Formats epoch seconds as UTC text, or gives an empty string when gmtime_r fails; gmtime_r fills
 * a local struct, so threads share no buffer.
 */
#include "engine/export/rowhistory.h"

#include <ctime>

namespace sievegate {

std::string utcTimeText(std::int64_t secondsSinceEpoch) {
    const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm parts{};
    if (!::gmtime_r(&time, &parts))
        return {};
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, length);
}

} // namespace sievegate
