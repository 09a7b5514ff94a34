#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sievegate {

inline constexpr const char* DefaultTestURL = "http://example.com/";
inline constexpr const char* DefaultUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/100.0.4896.127 Safari/537.36";
inline constexpr const char* DefaultProtocolName = "http";
inline constexpr std::int32_t DefaultTimeoutMs = 3000;

// The six values that steer the checking engine.
struct SettingsValues {
    std::int32_t ConnectionTimeout = DefaultTimeoutMs; // ms; 0 = the system's own limit
    std::int32_t ResponseTimeout = DefaultTimeoutMs;   // ms; 0 = wait without limit
    std::string TestURL = DefaultTestURL;
    std::string UserAgent = DefaultUserAgent; // empty: no User-Agent header
    std::string DefaultProtocol = DefaultProtocolName;
    bool MultiThread = true;
};

// The process-wide values. Readers take one immutable snapshot when a probe or a
// row starts and keep it; a writer replaces all six values at once, so a reader
// never sees a half-written set.
std::shared_ptr<const SettingsValues> CurrentSettings();
void ReplaceSettings(SettingsValues values);

} // namespace sievegate
