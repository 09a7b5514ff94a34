#pragma once

#include "engine/judge/judgerequest.h"

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace sievegate {

// The peer's address as the page shows it: IPv6 without brackets, an IPv4
// peer that reached an IPv6 listener as plain IPv4.
std::string peerAddressText(const boost::asio::ip::address& address);

// Whether the judge answers method with its JSON page (GET and HEAD).
bool isJudgedMethod(std::string_view method);

// The whole 200 answer to request from the peer at address (as text, IPv6
// without brackets) and port, appended to out: the JSON page, or for HEAD its
// head alone with the page's length. keepAlive says whether the connection
// stays open after it.
//
// {"judge":"sievegate-judge","remote_address":"…","remote_port":…,
//  "method":"GET","target":"/","version":"1.1","headers":[["Host","…"],…]}
//
// Bytes of the request that are not UTF-8 are written as U+FFFD.
void writeJudgeAnswer(std::string& out, const JudgeRequest& request, std::string_view address,
                      std::uint16_t port, bool keepAlive);

// An answer with status (400, 405, 413, 431, 505) and a fixed text/plain body
// that says what went wrong in general, never with bytes of the request.
// 405 carries Allow: GET, HEAD.
void writeErrorAnswer(std::string& out, unsigned status, bool keepAlive);

} // namespace sievegate
