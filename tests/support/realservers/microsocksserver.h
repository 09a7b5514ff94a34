#pragma once

#include "tests/support/realservers/loopbackserver.h"

#include <string>

namespace sievegate::testsupport {

class TempFolder;

// microsocks as a SOCKS 5 server on 127.0.0.1; with a user name it accepts only
// the user name and password method (RFC 1929) and refuses a client that offers
// nothing else.
class MicrosocksServer : public LoopbackServer {
public:
    MicrosocksServer(const TempFolder& folder, const std::string& name,
                     const std::string& user = {}, const std::string& password = {},
                     const ProxyFace& face = {});
};

} // namespace sievegate::testsupport
