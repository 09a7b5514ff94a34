/*
 * Forms the identity from the version record and keeps one copy for the whole process, which
 * setIdentity replaces and currentIdentity hands out by reference. Readers that come before
 * setIdentity see empty strings.
 */
#include "engine/info/programidentity.h"

#include "engine/info/versioninfo.h"

#include <utility>

namespace sievegate {

namespace {
ProgramIdentity& identityStore() {
    // Built on first use, so it does not depend on the order in which static objects are
    // initialized.
    static ProgramIdentity identity;
    return identity;
}
} // namespace

ProgramIdentity readProgramIdentity(const std::string& programFile) {
    VersionData versionData;
    readVersionData(programFile, versionData);
    const FileVersionNumber version = readFileVersion(programFile);
    ProgramIdentity identity;
    identity.companyName = versionData.companyName;
    identity.productName = versionData.productName;
    identity.versionText =
        std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion);
    // Names missing from the record stay empty, but the separator is added regardless.
    identity.applicationCaption = identity.companyName + " - " + identity.productName;
    return identity;
}

const ProgramIdentity& currentIdentity() {
    return identityStore();
}

void setIdentity(ProgramIdentity identity) {
    identityStore() = std::move(identity);
}

} // namespace sievegate
