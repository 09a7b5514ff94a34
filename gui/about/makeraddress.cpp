#include "gui/about/makeraddress.h"

#include "engine/maker/makerhost.h"

namespace sievegate {

std::string makerAddress() {
    return makerHomePage();
}

std::string makerPage(std::string_view path) {
    return makerAddress() + std::string(path);
}

std::string onlineHelpAddress(std::string_view productName) {
    std::string name(productName);
    // Only A to Z: other letters (of UTF-8 names too) stay as they are.
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == ' ')
            c = '-';
    }
    return makerPage("/help/" + name + "/");
}

} // namespace sievegate
