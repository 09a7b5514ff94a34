#include "engine/settings/settingsfile.h"

#include "engine/settings/datafolder.h"

#include "engine/platform/blanktext.h"
#include "engine/platform/fileio.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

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
    const std::string damaged = fileName + DamagedSuffix;
    if (::rename(fileName.c_str(), damaged.c_str()) != 0)
        return " and could not be renamed (" +
               std::error_code(errno, std::generic_category()).message() + ")";
    return " and was renamed to \"" + damaged + "\"";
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
    loadProblem().clear();
    try {
        store() = SettingsStore::Open(fileName);
    } catch (const std::system_error& error) {
        // The defaults apply. The file itself is never lost: what is no file is
        // left alone, and a damaged file is kept under another name for the
        // user to look at, since the next save would replace it.
        store() = SettingsStore(fileName);
        loadProblem() = "The settings file \"" + fileName + "\" " + reasonText(error.code()) +
                        putAside(fileName, error.code()) + "; the default settings apply.";
        std::fprintf(stderr, "%s\n", loadProblem().c_str());
    }
    ReplaceSettings(ReadSettingsValues(store()));
}

const std::string& SettingsLoadProblem() {
    return loadProblem();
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
