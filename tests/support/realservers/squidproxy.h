#pragma once

#include "tests/support/realservers/loopbackserver.h"

#include <string>

namespace sievegate::testsupport {

class TempFolder;

// squid as an HTTP proxy on 127.0.0.1, without a disk cache. With a user name it
// asks for Basic authentication (basic_ncsa_auth over an htpasswd file) and
// answers everything else with 407. CONNECT is allowed to any port, since the test
// origins listen on free ports rather than on 443.
class SquidProxy : public LoopbackServer {
public:
    // name: a short name for the instance's files (two instances may share folder).
    SquidProxy(const TempFolder& folder, const std::string& name, const std::string& user = {},
               const std::string& password = {}, const ProxyFace& face = {});
};

} // namespace sievegate::testsupport
