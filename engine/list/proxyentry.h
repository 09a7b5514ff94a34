#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

// The lower-cased text before the first "://" when at least one character stands
// before it; else "".
std::string ProxyScheme(std::string_view text);

// The text after the first "://"; the whole text when it holds none.
std::string_view ProxyAddress(std::string_view text);

// A proxy entry taken apart for the probe. Port stays text.
struct ProxyEntryParts {
    std::string Protocol;
    std::string Host;
    std::string Port = "0";
    std::string Username;
    std::string Password;
};

// Takes an entry apart; DefaultProtocol applies when the entry has no recognised
// scheme. Text after the scheme without any ":" is the host, with port "0".
ProxyEntryParts SplitProxyEntry(std::string_view entry, std::string_view DefaultProtocol);

// The normalising rule of one input line: appends the one or four entries that
// line becomes to out, in order. Never rejects a line.
void NormaliseProxyLine(std::string_view line, std::vector<std::string>& out);

} // namespace sievegate
