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
// Probes in flight at once in parallel mode: 0 stands for the automatic value
// (twice the hardware threads); a value set by hand lies in 1..MaxParallelChecks.
inline constexpr std::int32_t AutomaticParallelChecks = 0;
inline constexpr std::int32_t MaxParallelChecks = 100000;

// The values that steer the checking engine.
struct SettingsValues {
    std::int32_t ConnectionTimeout = DefaultTimeoutMs; // ms; 0 = the system's own limit
    std::int32_t ResponseTimeout = DefaultTimeoutMs;   // ms; 0 = wait without limit
    std::string TestURL = DefaultTestURL;
    std::string UserAgent = DefaultUserAgent; // empty: no User-Agent header
    std::string DefaultProtocol = DefaultProtocolName;
    bool MultiThread = true;
    std::int32_t ParallelChecks = AutomaticParallelChecks;

    bool operator==(const SettingsValues&) const = default;
};

// The process-wide values. Readers take one immutable snapshot when a probe or a
// row starts and keep it; a writer replaces all the values at once, so a reader
// never sees a half-written set.
std::shared_ptr<const SettingsValues> CurrentSettings();
void ReplaceSettings(SettingsValues values);

} // namespace sievegate
