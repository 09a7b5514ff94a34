#pragma once

#include <string>
#include <string_view>

namespace sievegate {

// The running system in one line, shaped like the description the maker's
// server knows from other systems: the distribution's pretty name, then
// " (Version 6.1, Build 0, 64-bit Edition)" from the kernel's release and machine.
std::string operatingSystemDescription();

// The same from the parts: the pretty name ("" gives "Linux"), the kernel
// release ("6.1.0-18-amd64") and the machine name ("x86_64").
std::string describeSystem(std::string_view prettyName, std::string_view release,
                           std::string_view machine);

// The user's locale in language-region form ("de-DE"); "xx" when the locale the
// environment names is not one the system's locale data knows.
std::string userLocaleName();

// The same for a POSIX locale name ("de_DE.UTF-8").
std::string localeNameOf(std::string_view posixLocale);

} // namespace sievegate
