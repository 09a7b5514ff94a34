#include "engine/settings/settingsfile.h"

#include "engine/settings/datafolder.h"

#include "engine/info/programfolder.h"

#include "engine/platform/blanktext.h"
#include "engine/platform/fileio.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace sievegate {

namespace {

// Written once at start on the main thread; afterwards only the settings dialog
// (also on the main thread) writes into the store.
std::string& storedDataFolder() {
    static std::string folder;
    return folder;
}

SettingsStore& store() {
    static SettingsStore settings;
    return settings;
}

std::string& loadProblem() {
    static std::string problem;
    return problem;
}

bool isNoFile(const std::error_code& code) {
    return code.value() == notRegularFileError || code.value() == EISDIR;
}

// Why the file was not read, in a few words after its name.
std::string reasonText(const std::error_code& code) {
    if (isNoFile(code))
        return "is not a regular file";
    if (code.value() == EFBIG)
        return "is larger than " + std::to_string(smallFileLimit >> 20) + " MiB";
    if (code.value() == EILSEQ)
        return "is neither UTF-8 nor UTF-16 text";
    return "cannot be read (" + code.message() + ")";
}

// Renames a damaged file to "settings.ini.damaged", over an older one; what is no
// regular file stays where it is. Tells what became of the file, for the message.
std::string putAside(const std::string& fileName, const std::error_code& code) {
    if (isNoFile(code))
        return " and was left as it is";
    const std::string damaged = fileName + damagedSuffix;
    if (::rename(fileName.c_str(), damaged.c_str()) != 0)
        return " and could not be renamed (" +
               std::error_code(errno, std::generic_category()).message() + ")";
    return " and was renamed to \"" + damaged + "\"";
}

} // namespace

std::string loadSettingsFile(const std::string& programFilePath, std::string_view companyName,
                             std::string_view productName) {
    // An installed program's folder is the system's bin folder, even where it is
    // writable (for root): its settings are the user's.
    const std::string programFolder = std::filesystem::path(programFilePath).parent_path().string();
    const std::string folder = isInstalledProgram(programFilePath)
                                   ? userDataFolder(companyName, productName)
                                   : chooseDataFolder(programFolder, companyName, productName);
    loadSettingsFileFrom(folder);
    return folder;
}

void loadSettingsFileFrom(const std::string& folder) {
    std::string fileName = folder;
    if (!fileName.empty() && fileName.back() != '/')
        fileName += '/';
    storedDataFolder() = fileName;
    fileName += settingsFileName;
    loadProblem().clear();
    try {
        store() = SettingsStore::open(fileName);
    } catch (const std::system_error& error) {
        // The defaults apply. The file itself is never lost: what is no file is
        // left alone, and a damaged file is kept under another name for the
        // user to look at, since the next save would replace it.
        store() = SettingsStore(fileName);
        loadProblem() = "The settings file \"" + fileName + "\" " + reasonText(error.code()) +
                        putAside(fileName, error.code()) + "; the default settings apply.";
        std::fprintf(stderr, "%s\n", loadProblem().c_str());
    }
    replaceSettings(readSettingsValues(store()));
}

const std::string& settingsLoadProblem() {
    return loadProblem();
}

const std::string& dataFolder() {
    return storedDataFolder();
}

SettingsStore& settingsFile() {
    return store();
}

void saveSettingsFile() {
    store().updateFile();
}

SettingsValues readSettingsValues(const SettingsStore& file) {
    SettingsValues values;
    values.connectionTimeout =
        file.readInteger(settingsSection, "ConnectionTimeout", defaultTimeoutMs);
    values.responseTimeout = file.readInteger(settingsSection, "ResponseTimeout", defaultTimeoutMs);
    values.testUrl = file.readString(settingsSection, "TestURL", defaultTestUrl);
    if (isBlankText(values.testUrl))
        values.testUrl = defaultTestUrl;
    values.userAgent = file.readString(settingsSection, "UserAgent", defaultUserAgent);
    values.defaultProtocol =
        file.readString(settingsSection, "DefaultProtocol", defaultProtocolName);
    for (char& c : values.defaultProtocol)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    values.multiThread = file.readString(settingsSection, "MultiThread", "ON") != "OFF";
    values.parallelChecks = clampParallelChecks(
        file.readInteger(settingsSection, "ParallelChecks", automaticParallelChecks));
    values.expectedText = file.readString(settingsSection, "ExpectedText", "");
    values.geoDatabase = file.readString(settingsSection, "GeoDatabase", "");
    values.poolDatabase = file.readString(settingsSection, "PoolDatabase", "");
    return values;
}

void writeSettingsValues(SettingsStore& file, const SettingsValues& values) {
    file.writeInteger(settingsSection, "ConnectionTimeout", values.connectionTimeout);
    file.writeInteger(settingsSection, "ResponseTimeout", values.responseTimeout);
    file.writeString(settingsSection, "TestURL", values.testUrl);
    file.writeString(settingsSection, "UserAgent", values.userAgent);
    file.writeString(settingsSection, "DefaultProtocol", values.defaultProtocol);
    file.writeString(settingsSection, "MultiThread", values.multiThread ? "ON" : "OFF");
    file.writeInteger(settingsSection, "ParallelChecks",
                      clampParallelChecks(values.parallelChecks));
    // Written only when set, so that a file of someone who never used them
    // stays as it was.
    for (const auto& [key, value] :
         {std::pair<const char*, const std::string&>{"ExpectedText", values.expectedText},
          {"GeoDatabase", values.geoDatabase},
          {"PoolDatabase", values.poolDatabase}}) {
        if (value.empty())
            file.deleteKey(settingsSection, key);
        else
            file.writeString(settingsSection, key, value);
    }
}

std::int32_t clampParallelChecks(std::int32_t value) {
    if (value < 0)
        return automaticParallelChecks;
    return value > maxParallelChecks ? maxParallelChecks : value;
}

} // namespace sievegate
