// The settings store's reading of an INI text (SettingsStore::setText): any text
// is read, and what the store writes back reads back to the same store.
#include "engine/settings/settingsstore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz_settings: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sievegate::SettingsStore store;
    store.setText(text);
    const std::string written = store.text();

    // A saved file must not change from one save to the next.
    sievegate::SettingsStore again;
    again.setText(written);
    if (again.text() != written)
        fault("the written text reads back differently");

    for (const std::string& section : store.sectionNames()) {
        if (!store.sectionExists(section))
            fault("a listed section is not found");
        store.readInteger(section, "ReadTimeout", 0);
        store.readString(section, "TestURL", "");
    }
    store.writeString("Settings", "TestURL", "http://example.com/");
    if (store.readString("Settings", "TestURL", "") != "http://example.com/")
        fault("a written value is not read back");
    store.deleteKey("Settings", "TestURL");
    if (store.value("Settings", "TestURL"))
        fault("a deleted key is still there");
    store.eraseSection("Settings");
    if (store.sectionExists("Settings"))
        fault("an erased section is still there");
    return 0;
}
