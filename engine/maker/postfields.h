#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace sievegate {

// The outcome of one request to the maker's server. A failed request has a
// message (for the update check's error log) and no text.
struct MakerReply {
    bool failed = false;
    std::string failure;
    std::string text; // the reply body, decoded to UTF-8
};

// Sends "name=value" lines as a form (POST, application/x-www-form-urlencoded)
// to address and gives the reply. Each call has its own connection, closed
// before it ends; nothing is shared between calls or threads. Runs on the
// awaiting coroutine's executor and never throws for what the network does.
//
// - "https://" (any letter case; the address is sent as written): TLS 1.2 or
//   newer, the server's certificate checked against the system's trusted
//   authorities and the host name, the header "Connection: close". The body of
//   whatever reply arrives is the result, whatever its status.
// - any other scheme: plain HTTP; a reply with status 400 or above fails with
//   its status line ("HTTP/1.1 404 Not Found").
//
// timeout bounds connecting (the host name's lookup and the TLS handshake
// included), and again sending the request and reading the whole reply: a name
// server that never answers fails the request with "Connect timed out." once
// the time-out has passed. Host names are looked up as IPv4; IP literals are
// taken as they stand. Replies over 1 MiB fail: the server's answers are a few
// lines.
boost::asio::awaitable<MakerReply> postFields(std::string address, std::vector<std::string> fields,
                                              std::chrono::milliseconds timeout);

} // namespace sievegate
