/*
 * Builds the text forms of an upstream: a label fit for showing, and a key that adds the
 * credentials to it.
 */
#include "engine/gateway/upstream.h"

namespace sievegate {

std::string Upstream::label() const {
    std::string text(protocolName(protocol));
    text += "://";
    if (host.find(':') != std::string::npos)
        text += "[" + host + "]";
    else
        text += host;
    text += ":" + std::to_string(port);
    return text;
}

// The line breaks keep user "ab" with password "c" apart from user "a" with password "bc".
std::string Upstream::key() const {
    std::string text = label();
    text += '\n';
    text += username;
    text += '\n';
    text += password;
    return text;
}

} // namespace sievegate
