#pragma once

#include <string>
#include <string_view>

namespace sievegate {

// The maker's web address, scheme and host without a trailing "/"
// ("https://www.kestran.com"), as the build sets it.
std::string makerAddress();

// The maker's address with path, which starts with "/".
std::string makerPage(std::string_view path);

// The product's help page: the maker's address + "/help/" + the product name with
// the letters A to Z in lower case and every blank as "-" + "/".
// "Alpha  Beta" -> "https://www.kestran.com/help/alpha--beta/".
std::string onlineHelpAddress(std::string_view productName);

} // namespace sievegate
