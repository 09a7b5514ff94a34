/*
 * Holds the current settings behind one atomic shared pointer; a replaced set lives on until its
 * last reader lets go.
 */
#include "engine/settings/settingsvalues.h"

#include <atomic>

namespace sievegate {

namespace {
// Built on first use, so readers get the defaults before any replaceSettings call.
std::atomic<std::shared_ptr<const SettingsValues>>& snapshot() {
    static std::atomic<std::shared_ptr<const SettingsValues>> current{
        std::make_shared<const SettingsValues>()};
    return current;
}
} // namespace

std::shared_ptr<const SettingsValues> currentSettings() {
    return snapshot().load(std::memory_order_acquire);
}

void replaceSettings(SettingsValues values) {
    snapshot().store(std::make_shared<const SettingsValues>(std::move(values)),
                     std::memory_order_release);
}

} // namespace sievegate
