/*
 * Splits a proxy user name at its dashes, takes the item after each marker as that marker's value
 * and joins the items before the first marker back into the name.
 */
#include "engine/gateway/clientuser.h"

#include <vector>

namespace sievegate {

ClientUser parseClientUser(std::string_view userName) {
    std::vector<std::string_view> items;
    for (;;) {
        const std::size_t dash = userName.find('-');
        items.push_back(userName.substr(0, dash));
        if (dash == std::string_view::npos)
            break;
        userName.remove_prefix(dash + 1);
    }
    ClientUser user;
    std::size_t nameEnd = items.size();
    // A marker needs an item after it: "user-session" as a whole stays the name. When a marker is
    // repeated, the last value wins.
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        const bool country = items[i] == "country";
        if (!country && items[i] != "session")
            continue;
        // The first item can't be a marker: a user may be called "session".
        if (i == 0)
            continue;
        nameEnd = std::min(nameEnd, i);
        std::string value(items[i + 1]);
        if (country) {
            for (char& c : value)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            user.country = std::move(value);
        } else {
            user.session = std::move(value);
        }
        // Skips the value, so that one spelled like a marker is not read as a marker too.
        ++i;
    }
    for (std::size_t i = 0; i < nameEnd; ++i) {
        if (i > 0)
            user.name += '-';
        user.name += items[i];
    }
    return user;
}

} // namespace sievegate
