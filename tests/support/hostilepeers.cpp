/*
 * Builds a table of peers that break or abuse HTTP, each paired with the exact failure message
 * expected for it. The scripts either send a fixed answer, repeat a block after a valid beginning,
 * trickle single characters, or close too early. The helpers here prepare the repeated blocks and
 * the early close; the other scripts come from the scripts namespace.
 */
#include "tests/support/hostilepeers.h"

#include <chrono>

namespace sievegate::testsupport {

namespace {

constexpr std::size_t block = 64 * 1024;
const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Appends whole copies until the text has at least block bytes, so it may run slightly over, but
// one block can follow another without cutting a piece in two. The 21-byte trailer line is
// repeated 3121 times, giving 65541 bytes. The piece must not be empty, or the loop would never
// end.
std::string repeated(std::string_view piece) {
    std::string text;
    while (text.size() < block)
        text += piece;
    return text;
}

// Reads a request header, sends response and closes the connection.
ScriptedPeer::Script answerAndClose(std::string response) {
    return [response = std::move(response)](PeerConnection& peer) {
        // Closing a socket with unread input can make TCP reset the connection and lose the
        // response, so the request header is read first.
        peer.readUntil("\r\n\r\n");
        peer.send(response);
        peer.close();
    };
}

} // namespace

std::vector<HostilePeer> hostilePeers() {
    using namespace scripts;
    // This covers framing that never ends as well as sizes that are readable but too big: a
    // Content-Length of 1000000000000 and a chunk size of 7fffffffffffffff both fit in 64 bits.
    // The chunks of extensions carry one byte of data in 1007 bytes sent, so a limit on the body
    // alone would hardly notice them.
    const std::string tooLarge = "Response too large.";
    const std::string badChunks = "Invalid chunked encoding.";
    // Expected where the length can't be used at all: too many digits for 64 bits, a negative
    // number, or two headers that disagree.
    const std::string badLength = "Invalid Content-Length.";
    // In "endless chunked body" the size 10000 is hexadecimal for 65536, exactly the length of the
    // repeated x. For status lines the message shows control characters as visible symbols (0x1b
    // becomes U+241B) and bytes that aren't UTF-8 as Windows-1252 (0x80 becomes the euro sign).
    // The line with a NUL needs its length of 22 given, since a plain literal would end at the
    // NUL. The overlong line keeps 13 + 498 characters and an ellipsis, 512 in all.
    std::vector<HostilePeer> peers = {
        {"endless header line", endlessAfter("HTTP/1.1 200 OK\r\nX-Long: ", repeated("a")),
         tooLarge},
        {"endless chunk extension", endlessAfter(chunkedHead + "5;ext=", repeated("a")), tooLarge},
        {"endless zero digits", endlessAfter(chunkedHead, repeated("0")), tooLarge},
        {"endless trailer",
         endlessAfter(chunkedHead + "5\r\nhello\r\n0\r\n", repeated("X-Trailer: yyyyyyyy\r\n")),
         tooLarge},
        {"endless chunks of extensions",
         endlessAfter(chunkedHead, repeated("1;" + std::string(1000, 'e') + "\r\nx\r\n")),
         tooLarge},
        {"endless body", endlessAfter("HTTP/1.1 200 OK\r\n\r\n", repeated("x")), tooLarge, true},
        {"endless chunked body", endlessAfter(chunkedHead, "10000\r\n" + repeated("x") + "\r\n"),
         tooLarge, true},
        {"endless body of high bytes",
         endlessAfter("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=windows-1251\r\n\r\n",
                      repeated("\xE9")),
         tooLarge, true},
        {"trickle body",
         trickleAfter("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", 'x',
                      std::chrono::milliseconds(20)),
         "Read timed out."},
        {"trickle chunk extension",
         trickleAfter(chunkedHead + "5;", 'a', std::chrono::milliseconds(20)), "Read timed out."},
        {"absurd Content-Length",
         answer("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nok"), badLength},
        {"negative Content-Length", answer("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nok"),
         badLength},
        {"Content-Length beyond the limit",
         answer("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n"), tooLarge},
        {"two different Content-Lengths",
         answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok"), badLength},
        {"chunk size not hex", answer(chunkedHead + "zz\r\nok\r\n0\r\n\r\n"), badChunks},
        {"chunk size overflows", answer(chunkedHead + "1ffffffffffffffff\r\nok\r\n0\r\n\r\n"),
         badChunks},
        {"chunk size beyond the limit", answer(chunkedHead + "7fffffffffffffff\r\nok\r\n"),
         tooLarge},
        {"chunk data longer than its size", answer(chunkedHead + "1\r\nok\r\n0\r\n\r\n"),
         badChunks},
        {"body cut short", answerAndClose("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort"),
         "Connection closed before the body was complete."},
        {"chunked body cut short", answerAndClose(chunkedHead + "a\r\nshort"),
         "Connection closed before the body was complete."},
        {"control characters in the status line",
         answer("HTTP/1.1 502 \x1b[31mred\x1b[0m\a\x7f\r\nContent-Length: 0\r\n\r\n"),
         "HTTP/1.1 502 \u241b[31mred\u241b[0m\u2407\u2421"},
        {"status line not UTF-8",
         answer("HTTP/1.1 403 caf\xe9 \x80\xff\r\nContent-Length: 0\r\n\r\n"),
         "HTTP/1.1 403 caf\u00e9 \u20ac\u00ff"},
        {"status line with NUL and CR", answer(std::string("HTTP/1.1 500 a\0b\rc\r\n\r\n", 22)),
         "HTTP/1.1 500 a\u2400b\u240dc"},
        {"overlong status line",
         answer("HTTP/1.1 500 " + std::string(1000, 'w') + "\r\nContent-Length: 0\r\n\r\n"),
         "HTTP/1.1 500 " + std::string(498, 'w') + "\u2026"},
        {"not HTTP, with an escape sequence", answer("\x1b]0;pwned\a\r\n"), "\u241b]0;pwned\u2407"},
        {"formula-looking first line",
         answer("=HYPERLINK(\"http://198.51.100.1/\",\"click me\")\r\n"),
         "=HYPERLINK(\"http://198.51.100.1/\",\"click me\")"},
    };
    return peers;
}

} // namespace sievegate::testsupport
