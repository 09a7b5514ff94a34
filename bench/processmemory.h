#pragma once

// The benchmarks' view of their own memory, from /proc/self.
#include <fstream>
#include <string>
#include <string_view>

namespace sievegate::bench {

// A value of /proc/self/status in KiB, such as "VmRSS" (resident now) or
// "VmHWM" (the peak since the last reset); -1 when it is not there.
inline long statusKib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 &&
            line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

inline long residentKib() {
    return statusKib("VmRSS");
}

inline long peakResidentKib() {
    return statusKib("VmHWM");
}

// Starts the peak ("VmHWM") again from the memory resident now.
inline void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace sievegate::bench
