#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace sievegate {

// The outcome of one request to the maker's server. A failed request has a
// message (for the update check's error log) and no text.
struct VendorReply {
    bool failed = false;
    std::string failure;
    std::string text; // the reply body, decoded to UTF-8
};

// Sends "name=value" lines as a form (POST, application/x-www-form-urlencoded)
// to address and returns the reply. Each call has its own connection, closed
// before it returns; nothing is shared between calls or threads.
//
// - "https://" (any letter case; the address is sent as written): TLS 1.2 or
//   newer, the server's certificate checked against the system's trusted
//   authorities and the host name, the header "Connection: close". The body of
//   whatever reply arrives is the result, whatever its status.
// - any other scheme: plain HTTP; a reply with status 400 or above fails with
//   its status line ("HTTP/1.1 404 Not Found").
//
// timeout bounds connecting (TLS handshake included), and again sending the
// request and reading the whole reply. Replies over 1 MiB fail: the server's
// answers are a few lines.
VendorReply postFields(std::string_view address, const std::vector<std::string>& fields,
                       std::chrono::milliseconds timeout);

} // namespace sievegate
