#pragma once

#include "engine/settings/settingsstore.h"
#include "engine/settings/settingsvalues.h"

#include <string>
#include <string_view>

namespace sievegate {

// The settings file "settings.ini" of the running program.
//
// At start (once, on the main thread), with the company and product name of the
// program's identity (info/programidentity.h), which is formed first:
//   const std::string programFile = programFilePath();
//   const ProgramIdentity identity = readProgramIdentity(programFile);
//   setIdentity(identity);
//   loadSettingsFile(programFile, identity.CompanyName, identity.ProductName);
// After that currentSettings() holds the file's values, dataFolder() names the
// folder of the file and settingsFile() is the open store.
//
// The settings dialog's "OK":
//   writeSettingsValues(settingsFile(), values);   // the keys, "ON"/"OFF"
//   saveSettingsFile();                             // throws std::system_error
//   replaceSettings(values);

inline constexpr const char* settingsFileName = "settings.ini";
inline constexpr const char* settingsSection = "Settings";
// Appended to the name of a settings file that could not be read.
inline constexpr const char* damagedSuffix = ".damaged";

// Chooses the data folder for the program file's folder (dataFolder rules in
// datafolder.h; an installed program, isInstalledProgram in info/programfolder.h,
// always takes the user's folder), opens "settings.ini" there into settingsFile() and sets the
// process-wide values (replaceSettings) from its keys. Never throws and never
// blocks, whatever stands at the file's place; when the file is not read the
// defaults apply and settingsLoadProblem() tells why (also written to standard
// error):
// - a missing file: no problem, nothing is said;
// - no regular file (a folder, a FIFO, a link to a device): left as it is;
// - larger than smallFileLimit, neither UTF-8 nor UTF-16 text, or unreadable:
//   renamed to "settings.ini.damaged", over an older one.
// Nothing else is written. Returns the data folder (ending in "/").
std::string loadSettingsFile(const std::string& programFilePath, std::string_view companyName,
                             std::string_view productName);

// The same for a known data folder: opens dataFolder + "settings.ini" and sets
// the values.
void loadSettingsFileFrom(const std::string& dataFolder);

// What kept the last load from reading the file, as one sentence naming the
// file; empty when it was read or missing.
const std::string& settingsLoadProblem();

// The folder of "settings.ini", ending in "/"; empty before loading.
const std::string& dataFolder();

// The open store, kept for the life of the process (empty before loading).
SettingsStore& settingsFile();

// Writes the store to dataFolder() + "settings.ini" through a temporary file that
// is renamed over it. Throws std::system_error with the system's message; the
// store keeps its contents for the next attempt.
void saveSettingsFile();

// The values a store holds, with the reading checks: integers through
// parseIntegerText (3000 when missing or not a number), a blank TestURL gives the
// default, DefaultProtocol lower-cased, MultiThread off only for "OFF",
// ParallelChecks through clampParallelChecks (0, automatic, when missing).
SettingsValues readSettingsValues(const SettingsStore& store);

// Writes the keys into the store's "Settings" section the way the settings
// dialog stores them (integers in decimal, MultiThread "ON" or "OFF").
void writeSettingsValues(SettingsStore& store, const SettingsValues& values);

// A number of probes in flight brought into range: below 0 is the automatic
// value 0, above maxParallelChecks is maxParallelChecks.
std::int32_t clampParallelChecks(std::int32_t value);

} // namespace sievegate
