#include "engine/info/programidentity.h"

#include "engine/info/versioninfo.h"

#include <utility>

namespace sievegate {

namespace {
ProgramIdentity& identityStore() {
    static ProgramIdentity identity;
    return identity;
}
} // namespace

ProgramIdentity ReadProgramIdentity(const std::string& programFile) {
    VersionData versionData;
    ReadVersionData(programFile, versionData);
    const FileVersionNumber version = ReadFileVersion(programFile);
    ProgramIdentity identity;
    identity.CompanyName = versionData.CompanyName;
    identity.ProductName = versionData.ProductName;
    identity.VersionText =
        std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion);
    identity.ApplicationCaption = identity.CompanyName + " - " + identity.ProductName;
    return identity;
}

const ProgramIdentity& CurrentIdentity() {
    return identityStore();
}

void SetIdentity(ProgramIdentity identity) {
    identityStore() = std::move(identity);
}

} // namespace sievegate
