#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sievegate {

inline constexpr const char* defaultTestUrl = "http://example.com/";
inline constexpr const char* defaultUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/100.0.4896.127 Safari/537.36";
inline constexpr const char* defaultProtocolName = "http";
inline constexpr std::int32_t defaultTimeoutMs = 3000;
// Probes in flight at once in parallel mode: 0 stands for the automatic value
// (twice the hardware threads); a value set by hand lies in 1..maxParallelChecks.
inline constexpr std::int32_t automaticParallelChecks = 0;
inline constexpr std::int32_t maxParallelChecks = 100000;

// The values that steer the checking engine.
struct SettingsValues {
    std::int32_t connectionTimeout = defaultTimeoutMs; // ms; 0 = the system's own limit
    std::int32_t responseTimeout = defaultTimeoutMs;   // ms; 0 = wait without limit
    std::string testUrl = defaultTestUrl;
    std::string userAgent = defaultUserAgent; // empty: no User-Agent header
    std::string defaultProtocol = defaultProtocolName;
    bool multiThread = true;
    std::int32_t parallelChecks = automaticParallelChecks;
    // Text a fetched page must contain to count as working; empty: off.
    std::string expectedText = {};
    // The country database (.mmdb) to use; empty: the first one found in the
    // usual places.
    std::string geoDatabase = {};
    // The pool file every run is recorded in; empty: none.
    std::string poolDatabase = {};

    bool operator==(const SettingsValues&) const = default;
};

// The process-wide values. Readers take one immutable snapshot when a probe or a
// row starts and keep it; a writer replaces all the values at once, so a reader
// never sees a half-written set.
std::shared_ptr<const SettingsValues> currentSettings();
void replaceSettings(SettingsValues values);

} // namespace sievegate
