#pragma once

#include <optional>
#include <string>

namespace sievegate {

// Where the update check keeps its state between runs: text values by name.
// Numbers are kept as decimal text. The desktop program keeps them in a file of
// its own under the user's config folder.
class UpdateStore {
public:
    virtual ~UpdateStore() = default;
    // nullopt when the value is absent.
    virtual std::optional<std::string> readText(const std::string& name) = 0;
    // false when the value could not be written.
    virtual bool writeText(const std::string& name, const std::string& value) = 0;
};

// The names of its values.
namespace updatestore {
inline constexpr const char* lastUpdateCheck = "LastUpdateCheck"; // date text of the last answer
inline constexpr const char* lastUpdateCheckCount = "LastUpdateCheckCount"; // answers that day
inline constexpr const char* currentVersion = "CurrentVersion";
inline constexpr const char* currentUrl = "CurrentURL"; // scrambled download address
inline constexpr const char* showUpdate = "ShowUpdate"; // "1" check and notify, "0" neither
} // namespace updatestore

} // namespace sievegate
