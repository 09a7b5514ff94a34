#pragma once

#include "tests/support/realservers/loopbackserver.h"

namespace sievegate::testsupport {

class TempFolder;

// dante's danted as a SOCKS 4 and SOCKS 5 server on 127.0.0.1 without
// authentication, connecting out from 127.0.0.1 only. dante 1.4 has no SOCKS 4A:
// it takes a 4A request for SOCKS 4 to 0.0.0.1 and refuses it (answer 91).
class DanteServer : public LoopbackServer {
public:
    explicit DanteServer(const TempFolder& folder, const std::string& name = "dante",
                         const ProxyFace& face = {});
};

} // namespace sievegate::testsupport
