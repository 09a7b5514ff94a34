/*
 * Parses what a SOCKS 5 client sends and builds the replies, without touching a socket. The
 * readers keep no state between calls: after NeedMore they are called again with the same bytes
 * and more behind them, and after Done the used count tells where the next message starts. Lengths
 * are checked before the bytes they cover are read. Bad means the bytes can't be this message,
 * while a request that reads but can't be met is Done with a problem code.
 */
#include "engine/gateway/socksgreeting.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>

#include <algorithm>

namespace sievegate {

namespace {

// A plain char may be signed: without the cast a length byte of 200 could turn negative and then
// into a huge size.
unsigned char byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

} // namespace

SocksRead readSocksOffer(std::string_view bytes, SocksOffer& offer, std::size_t& used) {
    if (bytes.size() < 2)
        return SocksRead::NeedMore;
    if (byteAt(bytes, 0) != 5 || byteAt(bytes, 1) == 0)
        return SocksRead::Bad;
    const std::size_t count = byteAt(bytes, 1);
    if (bytes.size() < 2 + count)
        return SocksRead::NeedMore;
    // Cleared first, since the loop only sets flags. Methods other than 0 and 2 are passed over.
    offer = SocksOffer{};
    for (std::size_t i = 0; i < count; ++i) {
        offer.noAuthentication |= byteAt(bytes, 2 + i) == 0;
        offer.userPassword |= byteAt(bytes, 2 + i) == 2;
    }
    used = 2 + count;
    return SocksRead::Done;
}

SocksRead readSocksCredentials(std::string_view bytes, std::string& userName, std::string& password,
                               std::size_t& used) {
    if (bytes.size() < 2)
        return SocksRead::NeedMore;
    if (byteAt(bytes, 0) != 1)
        return SocksRead::Bad;
    const std::size_t nameSize = byteAt(bytes, 1);
    // The 3 covers the version and both length bytes, so the password length can be read next. A
    // name of 4 puts it at byte 6; with a password of 6 the message takes 13 bytes.
    if (bytes.size() < 3 + nameSize)
        return SocksRead::NeedMore;
    const std::size_t passwordSize = byteAt(bytes, 2 + nameSize);
    if (bytes.size() < 3 + nameSize + passwordSize)
        return SocksRead::NeedMore;
    userName = bytes.substr(2, nameSize);
    password = bytes.substr(3 + nameSize, passwordSize);
    used = 3 + nameSize + passwordSize;
    return SocksRead::Done;
}

SocksRead readSocksRequest(std::string_view bytes, SocksRequest& request, std::size_t& used) {
    if (bytes.size() < 4)
        return SocksRead::NeedMore;
    if (byteAt(bytes, 0) != 5 || byteAt(bytes, 2) != 0)
        return SocksRead::Bad;
    request = SocksRequest{};
    // Any command reads as Done here; refusing one is left to the caller.
    request.command = byteAt(bytes, 1);
    std::size_t addressEnd = 0;
    switch (byteAt(bytes, 3)) {
    case 1:
        addressEnd = 4 + 4;
        break;
    case 3:
        if (bytes.size() < 5)
            return SocksRead::NeedMore;
        if (byteAt(bytes, 4) == 0)
            return SocksRead::Bad;
        // A name of 11 bytes ends at 5 + 11 = 16, and the port brings used to 18.
        addressEnd = 5 + byteAt(bytes, 4);
        break;
    case 4:
        addressEnd = 4 + 16;
        break;
    default:
        // The rest can't be measured: the client gets its reply and the close.
        request.problem = 8;
        used = bytes.size();
        return SocksRead::Done;
    }
    if (bytes.size() < addressEnd + 2)
        return SocksRead::NeedMore;
    switch (byteAt(bytes, 3)) {
    case 1: {
        boost::asio::ip::address_v4::bytes_type raw;
        std::copy_n(bytes.data() + 4, raw.size(), raw.begin());
        request.target.host = boost::asio::ip::address_v4(raw).to_string();
        break;
    }
    case 3:
        request.target.host = bytes.substr(5, byteAt(bytes, 4));
        // A name is sent on as text: a NUL would end it early somewhere on the way.
        if (request.target.host.find('\0') != std::string::npos)
            request.problem = 4;
        break;
    default: {
        boost::asio::ip::address_v6::bytes_type raw;
        std::copy_n(bytes.data() + 4, raw.size(), raw.begin());
        request.target.host = boost::asio::ip::address_v6(raw).to_string();
        request.target.ipv6Literal = true;
        break;
    }
    }
    // The port comes high byte first: 0x01 0xBB gives 443.
    request.target.port =
        static_cast<std::uint16_t>(byteAt(bytes, addressEnd) << 8 | byteAt(bytes, addressEnd + 1));
    used = addressEnd + 2;
    return SocksRead::Done;
}

std::string socksReply(std::uint8_t code) {
    // Four head bytes, four of address and two of port; those not set below stay zero.
    std::string reply(10, '\0');
    reply[0] = 5;
    reply[1] = static_cast<char>(code);
    reply[3] = 1;
    return reply;
}

} // namespace sievegate
