#pragma once

#include <string>
#include <string_view>

namespace sievegate {

// True when a new file can be made in folder: creates "chk.tmp" there in
// create-new mode (a file of that name already there counts as not writable) and
// removes it at once.
bool isFolderWritable(const std::string& folder);

// The user's configuration folder: $XDG_CONFIG_HOME when it is set to an absolute
// path, else $HOME/.config (HOME from the password database when unset). No
// trailing "/".
std::string userConfigFolder();

// The folder for "settings.ini", always ending in "/": programFolder when it is
// writable, else userDataFolder(companyName, productName).
std::string chooseDataFolder(const std::string& programFolder, std::string_view companyName,
                             std::string_view productName);

// The user's folder for the program's settings, ending in "/":
// userConfigFolder() + "/" + companyName + "/" + productName + "/". The folders
// are created one level at a time (the configuration folder itself too, mode
// 0700, when it is missing); failures there are ignored and show only when the
// settings are saved.
std::string userDataFolder(std::string_view companyName, std::string_view productName);

} // namespace sievegate
