#pragma once

#include <string>
#include <string_view>

namespace sievegate {

// The maker's web server, without scheme or path; it may carry a port
// ("127.0.0.1:18990"). The environment variable SIEVEGATE_VENDOR_HOST, when set
// and not empty, takes the place of the host the program was built with, for a
// local test server or an organisation's mirror.
std::string makerHost();

// The maker's home page, a full address.
std::string makerHomePage();

// "https://" + makerHost() + path. The program talks to the maker's server over
// TLS only: a plain second attempt would let anyone on the path read the user's
// feedback and hand the update check a download address of their choosing.
std::string secureMakerAddress(std::string_view path);

} // namespace sievegate
