#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "engine/maker/errorlog.h"

namespace sievegate {

class UpdateStore;

// What one update check needs to know.
struct UpdateCheckSetup {
    std::string applicationCaption; // "KESTRAN - Sievegate"
    std::string versionText;        // "1.3"
    std::string todayText;          // today's date in the user's short date format
    std::string address;            // "https://" + host + "/php/check2.php"
    std::chrono::milliseconds timeout{10000};
    std::function<std::string()> machineId; // throws when it can't be read
};

// What the check found, for the main window once the check has finished.
struct UpdateCheckResult {
    bool updateFound = false;    // the notice is to be shown
    std::string latestVersion;   // from this run's answer; empty when none was read
    std::string downloadAddress; // from this run's answer, else from the store
    int showUpdate = 1;          // the stored "ShowUpdate"
    ErrorLog errors;
};

// Asks the maker's server once which version is current, unless the user
// switched the check off or five answers have been accepted today; keeps the
// answer in store. store is null when it could not be set up: every value then
// reads as its default and nothing is written. Never throws; what goes wrong
// is recorded in the result's error log. store, when given, must outlive the
// check.
boost::asio::awaitable<UpdateCheckResult> runUpdateCheck(UpdateCheckSetup setup,
                                                         UpdateStore* store);

// The address the notice's link opens: the download address when it is an
// http or https address (letter case ignored) without blanks or control
// characters, else the maker's home page. Nothing else reaches the browser.
std::string downloadLinkTarget(std::string_view downloadAddress);

} // namespace sievegate
