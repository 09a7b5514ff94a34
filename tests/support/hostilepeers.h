#pragma once

#include "tests/support/scriptedpeer.h"

#include <string>
#include <vector>

namespace sievegate::testsupport {

// A misbehaving peer, as a proxy under an attacker's control would act, and the
// failure message the probe gives for it.
struct HostilePeer {
    std::string name;
    ScriptedPeer::Script script;
    std::string message;
    // The peer sends a page up to the probe's size limit; the others never get
    // past a few hundred KiB before the probe gives up.
    bool fullPage = false;
};

// The hostile peers the probe's tests and the hostile-peer benchmark share:
// responses that never end in places where a client waits for an end, a body
// that trickles, broken body framing, and status lines with control
// characters, bytes that are not UTF-8, or a spreadsheet formula.
std::vector<HostilePeer> hostilePeers();

} // namespace sievegate::testsupport
