/*
 * Builds the two texts the update check sends about the user's machine: the system description and
 * the locale name. Each has one function that asks the system and another that works from the
 * texts it is given, so the formatting depends on its arguments alone. Missing pieces don't stop
 * either text: an unreadable name becomes "Linux", an unreadable number 0 and an unknown locale
 * "xx".
 */
#include "engine/maker/systemdescription.h"

#include <sys/utsname.h>

#include <unicode/uloc.h>

#include <charconv>

#include "engine/platform/fileio.h"
#include "engine/platform/userlocale.h"

namespace sievegate {

namespace {

// PRETTY_NAME of an os-release file, its quotes taken off; "" when absent.
std::string prettyNameFrom(const std::string& osRelease) {
    std::string_view rest = osRelease;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a line end leaves nothing over, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.starts_with("PRETTY_NAME="))
            continue;
        // 12 is the length of "PRETTY_NAME=".
        line.remove_prefix(12);
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') &&
            line.back() == line.front())
            line = line.substr(1, line.size() - 2);
        return std::string(line);
    }
    return {};
}

// The second file is tried when the first can't be read, not when the first lacks the name.
std::string readPrettyName() {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        try {
            return prettyNameFrom(readWholeFile(file));
        } catch (const FileError&) {
        }
    }
    return {};
}

// The leading number of text, which then starts after it and one separator.
unsigned takeNumber(std::string_view& text) {
    unsigned value = 0;
    // Without a leading digit nothing is consumed and value stays 0; a number too large for
    // unsigned is skipped whole and gives 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (!text.empty() && (text.front() == '.' || text.front() == '-'))
        text.remove_prefix(1);
    return error == std::errc() ? value : 0;
}

} // namespace

std::string describeSystem(std::string_view prettyName, std::string_view release,
                           std::string_view machine) {
    // Each call shortens release, so the order matters: "6.1.0-18-amd64" gives 6, 1 and 0, leaving
    // "18-amd64".
    const unsigned major = takeNumber(release);
    const unsigned minor = takeNumber(release);
    const unsigned patch = takeNumber(release);
    const bool is64Bit = machine.find("64") != std::string_view::npos;
    return std::string(prettyName.empty() ? "Linux" : prettyName) + " (Version " +
           std::to_string(major) + "." + std::to_string(minor) + ", Build " +
           std::to_string(patch) + (is64Bit ? ", 64-bit Edition)" : ", 32-bit Edition)");
}

std::string operatingSystemDescription() {
    utsname system{};
    if (uname(&system) != 0)
        return describeSystem(readPrettyName(), "", "");
    return describeSystem(readPrettyName(), system.release, system.machine);
}

std::string localeNameOf(std::string_view posixLocale) {
    const std::string id = icuLocaleOf(posixLocale);
    // Known to the system: one of the locales its data holds, as Windows looks
    // the name up in its list of locales.
    bool known = false;
    for (int32_t i = 0, count = uloc_countAvailable(); i < count && !known; ++i)
        known = id == uloc_getAvailable(i);
    if (!known)
        return "xx";
    char tag[ULOC_FULLNAME_CAPACITY] = {};
    // ICU functions do nothing when handed a status that already holds a failure, so it must start
    // as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    uloc_toLanguageTag(id.c_str(), tag, sizeof tag, true, &status);
    if (U_FAILURE(status) || tag[0] == '\0')
        return "xx";
    return tag;
}

std::string userLocaleName() {
    return localeNameOf(userMessageLocale());
}

} // namespace sievegate
