#include "engine/maker/machineid.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cerrno>
#include <cstdio>

#include "engine/platform/blanktext.h"
#include "engine/platform/fileio.h"

namespace sievegate {

namespace {

// This program's own key. Another program hashing the same identifier under
// its own key gets an unrelated value.
constexpr unsigned char applicationKey[] = {0x3f, 0x9c, 0x51, 0xe2, 0x07, 0xb8, 0x4d, 0x6a,
                                            0x92, 0x1e, 0xc5, 0x73, 0x08, 0xaf, 0x64, 0xd1};

std::string guidText(const unsigned char* bytes) {
    // Marked as a version 4, variant 1 GUID, as systemd does for identifiers it
    // derives from the machine's, so that readers take it for a well-formed one.
    unsigned char b[16];
    std::copy(bytes, bytes + 16, b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

} // namespace

std::string machineIdFromFile(const std::string& path) {
    std::string content;
    try {
        content = readWholeFile(path);
    } catch (const FileError& error) {
        if (error.errorNumber() == ENOENT)
            return {};
        throw;
    }
    const std::string_view identifier = trimBlanks(content);
    if (identifier.empty())
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (HMAC(EVP_sha256(), applicationKey, sizeof applicationKey,
             reinterpret_cast<const unsigned char*>(identifier.data()), identifier.size(), digest,
             &digestLength) == nullptr ||
        digestLength < 16)
        return {};
    return guidText(digest);
}

std::string machineId() {
    // The D-Bus copy stands in on systems where /etc/machine-id is missing.
    std::string id = machineIdFromFile("/etc/machine-id");
    if (id.empty())
        id = machineIdFromFile("/var/lib/dbus/machine-id");
    return id;
}

} // namespace sievegate
