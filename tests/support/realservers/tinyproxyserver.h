#pragma once

#include "tests/support/realservers/loopbackserver.h"

namespace sievegate::testsupport {

class TempFolder;

// tinyproxy as an HTTP proxy on 127.0.0.1, in the foreground, with CONNECT open
// to every port.
class TinyproxyServer : public LoopbackServer {
public:
    explicit TinyproxyServer(const TempFolder& folder, const std::string& name = "tinyproxy",
                             const ProxyFace& face = {});
};

} // namespace sievegate::testsupport
