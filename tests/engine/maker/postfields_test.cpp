/*
 * Sends form posts with postFields to a local MakerServer and checks both ends: the request as the
 * server recorded it, and the text or failure that the caller gets. Requests go through the helper
 * send, which returns only when the request is over, so a test can then look at the server's
 * records. Secure and plain transport differ in how they treat the status and the connection, and
 * the tests pin down both. Taking addresses apart and encoding form lines are tested without a
 * server.
 */
#include "engine/maker/formbody.h"
#include "engine/maker/postfields.h"
#include "engine/maker/requestthread.h"
#include "tests/support/makerserver.h"
#include "tests/support/silentnameserver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace sievegate;
using testsupport::MakerServer;
using namespace std::chrono_literals;

const std::vector<std::string> someFields = {"cmd=check", "appname=KESTRAN - Sievegate"};

MakerReply send(const std::string& address, const std::vector<std::string>& fields,
                std::chrono::milliseconds timeout) {
    return runToEnd(postFields(address, fields, timeout));
}

TEST(PostFields, SecureRequestCarriesTheFormAndConnectionClose) {
    MakerServer server;
    server.answer("/php/check2.php", {200, "text/plain", "<version>1.4</version>\r\n", false});
    const MakerReply reply = send("https://" + server.host() + "/php/check2.php",
                                  {"cmd=check", "note=a=b & c", "text=Grüße 100%"}, 3000ms);
    ASSERT_FALSE(reply.failed) << reply.failure;
    EXPECT_EQ(reply.text, "<version>1.4</version>\r\n");

    const auto requests = server.requests();
    // An ASSERT, since the code below reads requests[0], which must exist.
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_TRUE(request.secure);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/php/check2.php");
    EXPECT_EQ(request.header("Connection"), "close");
    EXPECT_EQ(request.header("Host"), server.host());
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    // Split at the first "=" only; everything else arrives as it was.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"cmd", "check"}, {"note", "a=b & c"}, {"text", "Grüße 100%"}};
    EXPECT_EQ(request.fields, expected);
    // The first "=" of a line stays as the separator and the second becomes %3D. A space turns
    // into %20, not "+", and "ü" into its two UTF-8 bytes, %C3%BC.
    EXPECT_EQ(request.body, "cmd=check&note=a%3Db%20%26%20c&text=Gr%C3%BC%C3%9Fe%20100%25");
}

TEST(PostFields, StatusCountsOnlyOnThePlainTransport) {
    MakerServer server;
    server.answer("/missing", {404, "text/html", "not here", false});
    server.answer("/broken", {500, "text/plain", "", false});

    // Secure: the body of whatever reply arrives; the scheme's letter case is free.
    const MakerReply secure = send("HTTPS://" + server.host() + "/missing", someFields, 3000ms);
    ASSERT_FALSE(secure.failed) << secure.failure;
    EXPECT_EQ(secure.text, "not here");

    // Plain: an error status is a failure named by its status line.
    const MakerReply missing = send("http://" + server.host() + "/missing", someFields, 3000ms);
    EXPECT_TRUE(missing.failed);
    EXPECT_EQ(missing.failure, "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(missing.text.empty());
    const MakerReply broken = send("http://" + server.host() + "/broken", someFields, 3000ms);
    // The body of this answer is empty, so the message can't have come from there.
    EXPECT_EQ(broken.failure, "HTTP/1.1 500 Internal Server Error");

    server.answer("/fine", {200, "text/plain", "OK", false});
    const MakerReply plain = send("http://" + server.host() + "/fine", someFields, 3000ms);
    ASSERT_FALSE(plain.failed) << plain.failure;
    EXPECT_EQ(plain.text, "OK");

    const auto requests = server.requests();
    // The records stand in the order of sending: 0 is the secure request, 1 and 2 are the failed
    // plain ones and 3 is "/fine". A request added above shifts the indexes below.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(requests[0].secure);
    EXPECT_FALSE(requests[1].secure);
    // Only the secure transport asks for the connection to be closed.
    EXPECT_EQ(requests[3].header("Connection"), "");
}

TEST(PostFields, ReplyIsDecodedByItsDeclaredCharset) {
    MakerServer server;
    // Without a charset, or with an unknown one, the body is read as UTF-8. A byte that can't
    // occur there, such as 0xff, becomes U+FFFD, the bytes EF BF BD. The windows-1252 body is
    // split into two literals because the "e" is a hexadecimal digit and would otherwise be taken
    // into the escape before it.
    const struct {
        const char* contentType;
        std::string body;
        std::string expected;
    } cases[] = {
        {"text/plain; charset=windows-1252",
         "Gr\xfc\xdf"
         "e",
         "Grüße"},
        {"text/plain; charset=\"ISO-8859-1\"", "caf\xe9", "café"},
        {"text/plain", "Grüße", "Grüße"},
        {"text/plain; charset=no-such-set", "Grüße", "Grüße"},
        {"text/plain", "bad \xff byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) {
        server.answer("/text", {200, c.contentType, c.body, false});
        const MakerReply reply = send("https://" + server.host() + "/text", someFields, 3000ms);
        ASSERT_FALSE(reply.failed) << reply.failure;
        EXPECT_EQ(reply.text, c.expected) << c.contentType;
    }
}

TEST(PostFields, TransportFailuresCarryAMessage) {
    MakerServer server;
    // The final true sets this answer apart from the others: the request for it must run out of
    // its 200 ms.
    server.answer("/slow", {200, "text/plain", "", true});
    const MakerReply slow = send("https://" + server.host() + "/slow", someFields, 200ms);
    EXPECT_TRUE(slow.failed);
    EXPECT_EQ(slow.failure, "Read timed out.");

    server.refuseTls(true);
    const MakerReply refused = send("https://" + server.host() + "/x", someFields, 3000ms);
    EXPECT_TRUE(refused.failed);
    EXPECT_FALSE(refused.failure.empty());
    // Exactly one refused connection shows that the request wasn't tried again.
    EXPECT_EQ(server.refusedTlsConnections(), 1);

    // Yields a port that was just in use and is now closed. The number is read before the server
    // goes away at the end of the lambda.
    const std::uint16_t closedPort = [] {
        MakerServer gone;
        return gone.port();
    }();
    const MakerReply closed =
        send("http://127.0.0.1:" + std::to_string(closedPort) + "/x", someFields, 3000ms);
    EXPECT_TRUE(closed.failed);
    EXPECT_EQ(closed.failure, "Connection refused");

    // An address without a scheme gets no default one. The failure arrives in the reply like those
    // above, not as an exception.
    const MakerReply noScheme = send("www.example.test/x", someFields, 3000ms);
    EXPECT_TRUE(noScheme.failed);
}

// scripts/test.sh runs the tests in a mount namespace of their own, whose
// resolver asks 127.0.0.1 and whose hosts file names localhost.
bool inTestNamespace() {
    const char* flag = std::getenv("SIEVEGATE_IN_TEST_NAMESPACE");
    return flag != nullptr && std::string(flag) == "1";
}

TEST(PostFields, HostNamesAreLookedUpWithinTheConnectTimeOut) {
    // Fails instead of skipping, and stops before any lookup, because elsewhere the names below
    // would go to the machine's own resolver.
    ASSERT_TRUE(inTestNamespace()) << "run the tests with scripts/test.sh, whose resolver asks "
                                      "loopback only";
    MakerServer server;
    server.answer("/fine", {200, "text/plain", "OK", false});
    const MakerReply named =
        send("http://localhost:" + std::to_string(server.port()) + "/fine", someFields, 3000ms);
    ASSERT_FALSE(named.failed) << named.failure;
    EXPECT_EQ(named.text, "OK");

    // The name server takes the query and never answers: the system's resolver
    // would wait for it longer than this request may take.
    testsupport::SilentNameServer nameServer;
    // If the name server didn't start, the lookup could fail for another reason, and the checks
    // below would prove nothing about the time limit.
    ASSERT_EQ(nameServer.error(), "");
    const MakerReply hanging =
        send("https://update.hanging.test/php/check2.php", someFields, 200ms);
    EXPECT_TRUE(hanging.failed);
    // Looking up the name counts as part of connecting, hence this message and not "Read timed
    // out.".
    EXPECT_EQ(hanging.failure, "Connect timed out.");
    // Shows that the query did reach this server. A resolver may repeat a query, so more than one
    // is fine.
    EXPECT_GE(nameServer.queries(), 1);
}

TEST(MakerAddress, TakesAddressesApart) {
    const struct {
        const char* address;
        bool valid;
        bool secure;
        const char* host;
        int port;
        const char* target;
    } cases[] = {
        {"https://www.kestran.com/php/check2.php", true, true, "www.kestran.com", 443,
         "/php/check2.php"},
        {"Https://127.0.0.1:18990/php/feedback.php", true, true, "127.0.0.1", 18990,
         "/php/feedback.php"},
        {"http://[::1]:8080/a?b=c", true, false, "::1", 8080, "/a?b=c"},
        {"http://host", true, false, "host", 80, "/"},
        {"http://host?x", true, false, "host", 80, "/?x"},
        {"https://host:0/", false, false, "", 0, ""},
        {"https://host:70000/", false, false, "", 0, ""},
        {"https://host:12x/", false, false, "", 0, ""},
        {"https://:443/", false, false, "", 0, ""},
        {"host/path", false, false, "", 0, ""},
    };
    for (const auto& c : cases) {
        const auto parts = parseMakerAddress(c.address);
        ASSERT_EQ(parts.has_value(), c.valid) << c.address;
        // The remaining columns of an invalid row are only fillers and are not compared.
        if (!parts)
            continue;
        EXPECT_EQ(parts->secure, c.secure) << c.address;
        EXPECT_EQ(parts->host, c.host) << c.address;
        EXPECT_EQ(parts->port, c.port) << c.address;
        EXPECT_EQ(parts->target, c.target) << c.address;
    }
}

TEST(FormBody, LinesWithoutAnEqualsSignAreNamesWithoutValue) {
    // A line without "=" gets one added, and an empty name is kept. The characters "~", ".", "-"
    // and "_" go out unescaped.
    EXPECT_EQ(formBody({"flag", "a=", "=b", "x=~y.z-_"}), "flag=&a=&=b&x=~y.z-_");
    EXPECT_EQ(formBody({}), "");
}

} // namespace
