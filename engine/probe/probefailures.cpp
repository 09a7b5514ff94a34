#include "engine/probe/probefailures.h"

#include "engine/probe/peertext.h"
#include "engine/probe/socketerror.h"
#include "engine/probe/tlscontext.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>

namespace sievegate {

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

bool isClose(const error_code& ec) {
    return ec == net::error::eof || ec == http::error::end_of_stream ||
           ec == http::error::partial_message || ec == net::ssl::error::stream_truncated;
}

// System errors, failed name lookups and whatever else has no message of its own.
std::string otherFailure(const error_code& ec) {
    if (ec.category() == boost::system::system_category() ||
        ec.category() == boost::system::generic_category())
        return socketErrorMessage(winsockErrorNumber(ec.value()));
    if (ec.category() == net::error::get_netdb_category() ||
        ec.category() == net::error::get_addrinfo_category())
        return socketErrorMessage(hostNotFoundError);
    if (ec.category() == net::error::get_ssl_category())
        return tlsErrorText(static_cast<unsigned long>(ec.value()));
    return ec.message();
}

} // namespace

std::string connectFailure(const error_code& ec) {
    if (ec == boost::beast::error::timeout)
        return connectTimedOutMessage;
    return otherFailure(ec);
}

std::string readFailure(const error_code& ec, const std::string& statusLine) {
    if (ec == boost::beast::error::timeout)
        return readTimedOutMessage;
    if (isClose(ec))
        return closedGracefullyMessage;
    if (ec == http::error::body_limit || ec == http::error::header_limit ||
        ec == http::error::buffer_overflow)
        return tooLargeMessage;
    // A response that is not HTTP fails with its first line, as a status
    // outside 2xx does.
    if (ec.category() == error_code(http::error::bad_version).category())
        return statusLineFailure(statusLine);
    return otherFailure(ec);
}

std::string headFailure(const error_code& ec, const std::string& statusLine, unsigned status) {
    if (status >= 200 && status <= 299) {
        if (ec == http::error::bad_content_length)
            return badLengthMessage;
        if (ec == http::error::bad_transfer_encoding)
            return badChunksMessage;
    }
    return readFailure(ec, statusLine);
}

std::string bodyFailure(const error_code& ec) {
    if (ec == http::error::partial_message || ec == net::ssl::error::stream_truncated)
        return bodyCutMessage;
    // Only a chunked body has framing that can be broken: whatever else the
    // parser refuses in a body is its chunks or its trailer.
    if (ec.category() == error_code(http::error::bad_chunk).category() &&
        ec != http::error::body_limit && ec != http::error::header_limit &&
        ec != http::error::buffer_overflow && ec != http::error::end_of_stream)
        return badChunksMessage;
    return readFailure(ec, {});
}

std::string statusLineFailure(const std::string& statusLine) {
    return safePeerText(statusLine);
}

std::string writeFailure(const error_code& ec) {
    // Sends have no time limit of their own; only the overall deadline of the
    // probe ends them.
    if (ec == boost::beast::error::timeout)
        return readTimedOutMessage;
    if (ec == net::error::eof)
        return closedGracefullyMessage;
    return otherFailure(ec);
}

std::string handshakeFailure(const error_code& ec) {
    if (ec == boost::beast::error::timeout)
        return readTimedOutMessage;
    std::string message = "Error connecting with SSL.\r\n";
    if (ec == net::ssl::error::stream_truncated || ec == net::error::eof) {
        message += "EOF was observed that violates the protocol";
    } else if (ec.category() == net::error::get_ssl_category()) {
        message += tlsErrorText(static_cast<unsigned long>(ec.value()));
    } else {
        return otherFailure(ec);
    }
    return message;
}

} // namespace sievegate
