/*
 * Gives the vendor's host and addresses, set at build time; an environment variable can replace
 * the host.
 */
#include "engine/vendor/vendorhost.h"

#include <cstdlib>

namespace sievegate {

std::string vendorHost() {
    const char* overridden = std::getenv("SIEVEGATE_VENDOR_HOST");
    // A variable that is set but empty counts as unset.
    if (overridden != nullptr && *overridden != '\0')
        return overridden;
    return SIEVEGATE_VENDOR_HOST;
}

std::string vendorHomePage() {
    return SIEVEGATE_VENDOR_HOMEPAGE;
}

std::string secureVendorAddress(std::string_view path) {
    return "https://" + vendorHost() + std::string(path);
}

} // namespace sievegate
