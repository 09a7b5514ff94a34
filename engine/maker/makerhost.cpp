/*
 * Gives the server's address parts from values fixed at build time, except that the host's
 * environment override is looked up anew on each call.
 */
#include "engine/maker/makerhost.h"

#include <cstdlib>

namespace sievegate {

std::string makerHost() {
    const char* overridden = std::getenv("SIEVEGATE_VENDOR_HOST");
    if (overridden != nullptr && *overridden != '\0')
        return overridden;
    return SIEVEGATE_VENDOR_HOST;
}

std::string makerHomePage() {
    return SIEVEGATE_VENDOR_HOMEPAGE;
}

std::string secureMakerAddress(std::string_view path) {
    return "https://" + makerHost() + std::string(path);
}

} // namespace sievegate
