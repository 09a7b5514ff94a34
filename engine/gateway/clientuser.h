#pragma once

#include <string>
#include <string_view>

namespace sievegate {

// The parts of a client's proxy user name, in the form commercial rotators use:
// "user-country-de-session-abc" is the user "user" asking for an exit in DE on
// the sticky session "abc". Each part is a marker and the dash-separated item
// after it; the name up to the first marker is the user itself.
struct ClientUser {
    std::string name;
    std::string country; // upper-cased; empty: any
    std::string session; // empty: none
};

ClientUser parseClientUser(std::string_view userName);

} // namespace sievegate
