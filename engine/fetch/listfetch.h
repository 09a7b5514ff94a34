#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sievegate {

class FetchCancel;

// The largest list a fetch takes by default: 64 MiB.
inline constexpr std::uint64_t defaultListSizeCap = std::uint64_t(64) << 20;
// The most redirects a fetch follows.
inline constexpr int maxListRedirects = 5;

// The limits of one fetch. A time-out of 0 or below leaves that wait to the
// total alone.
struct ListFetchLimits {
    std::int32_t connectTimeoutMs = 0; // each connection: the name's lookup and the connect
    std::int32_t readTimeoutMs = 0;    // each wait for the server's bytes, the TLS handshake's too
    std::chrono::milliseconds total{60000};     // the whole fetch, redirects included
    std::uint64_t sizeCap = defaultListSizeCap; // the body's bytes
};

// Bytes of the body received so far, and the body's length when the server
// gave one.
using ListFetchProgress =
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

struct ListFetchResult {
    bool ok = false;
    std::string text;  // the list, decoded as a list file is (decodeText)
    std::string error; // what went wrong, for the user; empty when ok
};

// Fetches the text list at an http or https address straight from its server
// (never through a proxy) and decodes it as a list file is decoded, so the same
// bytes from an address or a file become the same rows.
//
// GET with the program's name as User-Agent and no Accept-Encoding; a body with
// a Content-Length, chunks, or up to the server's close. Follows up to
// maxListRedirects redirects (301, 302, 303, 307, 308; a relative Location
// too; from http to https and back). https checks the server's certificate
// against the system's trusted authorities and its name (SNI sent), TLS 1.2 or
// newer. Host names are looked up as IPv4.
//
// progress, when given, runs on the fetch's thread once the body starts and
// after every read of it. cancel, when given, ends the fetch with the error
// "Cancelled." as soon as it is cancelled. Never throws for what the network
// or the server does; runs on the awaiting coroutine's executor.
boost::asio::awaitable<ListFetchResult> fetchListText(std::string address, ListFetchLimits limits,
                                                      ListFetchProgress progress,
                                                      std::shared_ptr<FetchCancel> cancel);

// The error of a list larger than sizeCap: "The list is larger than 64 MB." for
// whole mebibytes, else the bytes ("... larger than 1000 bytes.").
std::string listTooLargeMessage(std::uint64_t sizeCap);

} // namespace sievegate
