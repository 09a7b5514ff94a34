#include "engine/settings/settingsfile.h"

#include "engine/settings/datafolder.h"

#include "engine/platform/blanktext.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace sievegate {

namespace {

// Written once at start on the main thread; afterwards only the settings dialog
// (also on the main thread) writes into the store.
std::string& dataFolder() {
    static std::string folder;
    return folder;
}

SettingsStore& store() {
    static SettingsStore settings;
    return settings;
}

} // namespace

std::string LoadSettingsFile(const std::string& programFilePath, std::string_view companyName,
                             std::string_view productName) {
    const std::string programFolder = std::filesystem::path(programFilePath).parent_path().string();
    const std::string folder = ChooseDataFolder(programFolder, companyName, productName);
    LoadSettingsFileFrom(folder);
    return folder;
}

void LoadSettingsFileFrom(const std::string& folder) {
    std::string fileName = folder;
    if (!fileName.empty() && fileName.back() != '/')
        fileName += '/';
    dataFolder() = fileName;
    fileName += SettingsFileName;
    try {
        store() = SettingsStore::Open(fileName);
    } catch (const std::system_error&) {
        // An unreadable or damaged file is dropped and the defaults apply. When it
        // cannot even be deleted (a folder of that name, a read-only data folder)
        // the store is simply empty; the next save reports the problem.
        ::unlink(fileName.c_str());
        store() = SettingsStore(fileName);
    }
    ReplaceSettings(ReadSettingsValues(store()));
}

const std::string& DataFolder() {
    return dataFolder();
}

SettingsStore& SettingsFile() {
    return store();
}

void SaveSettingsFile() {
    store().UpdateFile();
}

SettingsValues ReadSettingsValues(const SettingsStore& file) {
    SettingsValues values;
    values.ConnectionTimeout =
        file.ReadInteger(SettingsSection, "ConnectionTimeout", DefaultTimeoutMs);
    values.ResponseTimeout = file.ReadInteger(SettingsSection, "ResponseTimeout", DefaultTimeoutMs);
    values.TestURL = file.ReadString(SettingsSection, "TestURL", DefaultTestURL);
    if (isBlankText(values.TestURL))
        values.TestURL = DefaultTestURL;
    values.UserAgent = file.ReadString(SettingsSection, "UserAgent", DefaultUserAgent);
    values.DefaultProtocol =
        file.ReadString(SettingsSection, "DefaultProtocol", DefaultProtocolName);
    for (char& c : values.DefaultProtocol)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    values.MultiThread = file.ReadString(SettingsSection, "MultiThread", "ON") != "OFF";
    values.ParallelChecks = ClampParallelChecks(
        file.ReadInteger(SettingsSection, "ParallelChecks", AutomaticParallelChecks));
    return values;
}

void WriteSettingsValues(SettingsStore& file, const SettingsValues& values) {
    file.WriteInteger(SettingsSection, "ConnectionTimeout", values.ConnectionTimeout);
    file.WriteInteger(SettingsSection, "ResponseTimeout", values.ResponseTimeout);
    file.WriteString(SettingsSection, "TestURL", values.TestURL);
    file.WriteString(SettingsSection, "UserAgent", values.UserAgent);
    file.WriteString(SettingsSection, "DefaultProtocol", values.DefaultProtocol);
    file.WriteString(SettingsSection, "MultiThread", values.MultiThread ? "ON" : "OFF");
    file.WriteInteger(SettingsSection, "ParallelChecks",
                      ClampParallelChecks(values.ParallelChecks));
}

std::int32_t ClampParallelChecks(std::int32_t value) {
    if (value < 0)
        return AutomaticParallelChecks;
    return value > MaxParallelChecks ? MaxParallelChecks : value;
}

} // namespace sievegate
