/*
 * Runs a real judge on loopback and checks what a client gets back for raw request bytes: a JSON
 * page describing the request for GET and HEAD, a plain-text refusal for what it does not take.
 * Requests and expectations sit in two tables; a loop opens a new connection for each row, sends
 * the bytes, checks the answer and then whether the connection ends or serves on. The fixture
 * tests share one set of options with one-second limits, while the later tests start their own
 * judge to change the cap, the listeners or the certificate. Options must be complete before that,
 * as RunningJudge serves from its constructor on.
 */
#include "tests/engine/judge/judgeclient.h"
#include "tests/engine/judge/runningjudge.h"
#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realservers/testcertificates.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace sievegate {
namespace {

using testsupport::JudgeClient;
using testsupport::JudgeReply;
using testsupport::loopbackJudgeOptions;
using testsupport::RunningJudge;
using Headers = std::vector<std::vector<std::string>>;

// Text that must never come back in an answer that is not the JSON page.
constexpr std::string_view marker = "<script>alert(1)</script>";

// GoogleTest builds the fixture anew for each test, so no connection or open count carries over
// from one test to the next. The clients are locals of the test bodies and are gone before the
// judge is stopped and its thread joined.
class JudgeServerTest : public ::testing::Test {
protected:
    RunningJudge m_judge{loopbackJudgeOptions()};
};

// A request that must be answered with 200. The field closes sets two expectations: the Connection
// header of the answer and what the connection does afterwards.
struct ServerCase {
    const char* name;
    std::string request;
    bool closes;
    // What the page must say.
    std::string method;
    std::string target;
    std::string version;
    // Name and value pairs as inner lists of two, which turn into the same nested JSON arrays that
    // the page holds.
    Headers headers;
};

std::vector<ServerCase> serverCases() {
    // A std::string, because the requests are joined with + and a literal plus a string_view does
    // not compile.
    const std::string m(marker);
    return {
        {"proxy headers in order, duplicates kept",
         "GET /judge?x=1 HTTP/1.1\r\nHost: judge.test\r\nVia: 1.1 squid\r\n"
         "X-Forwarded-For: 192.0.2.1\r\nvia: 1.0 other\r\nX-Forwarded-For: 192.0.2.2\r\n\r\n",
         false, "GET", "/judge?x=1", "1.1",
         Headers{{"Host", "judge.test"},
                 {"Via", "1.1 squid"},
                 {"X-Forwarded-For", "192.0.2.1"},
                 {"via", "1.0 other"},
                 {"X-Forwarded-For", "192.0.2.2"}}},
        {"header bytes that are not UTF-8",
         "GET / HTTP/1.1\r\nHost: judge.test\r\nX-Latin1: caf\xe9\xff\r\n\r\n", false, "GET", "/",
         "1.1", Headers{{"Host", "judge.test"}, {"X-Latin1", "caf\xef\xbf\xbd\xef\xbf\xbd"}}},
        {"markup in a request is data in the page",
         "GET /" + m + " HTTP/1.1\r\nHost: judge.test\r\nX: " + m + "\r\n\r\n", false, "GET",
         "/" + m, "1.1", Headers{{"Host", "judge.test"}, {"X", m}}},
        {"HTTP/1.0 closes", "GET / HTTP/1.0\r\nVia: 1.0 old\r\n\r\n", true, "GET", "/", "1.0",
         Headers{{"Via", "1.0 old"}}},
        {"HTTP/1.0 with keep-alive stays", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
         false, "GET", "/", "1.0", Headers{{"Connection", "keep-alive"}}},
        {"HTTP/1.1 asking to close", "GET / HTTP/1.1\r\nHost: j\r\nConnection: close\r\n\r\n", true,
         "GET", "/", "1.1", Headers{{"Host", "j"}, {"Connection", "close"}}},
        {"absolute target, as a proxy forwards it",
         "GET http://judge.test/a HTTP/1.1\r\nHost: judge.test\r\n\r\n", false, "GET",
         "http://judge.test/a", "1.1", Headers{{"Host", "judge.test"}}},

    };
}

// A request that must be refused with the given status. Here too, closes covers both the
// Connection header and the end of the connection.
struct ErrorCase {
    const char* name;
    std::string request;
    unsigned status;
    bool closes;
};

// Most requests carry the marker in a place the refusal could quote: target, body, header name or
// value. The marker is 25 bytes long, which is the Content-Length 25 and, in hexadecimal, the
// chunk size 19; a changed marker needs both changed. A refused method without a body leaves the
// connection in step, so 405 keeps it open. After 413 the body's bytes would stand where the next
// request should begin, so that answer must close.
std::vector<ErrorCase> errorCases() {
    const std::string m(marker);
    return {
        {"POST without a body", "POST /" + m + " HTTP/1.1\r\nHost: j\r\n\r\n", 405, false},
        {"CONNECT", "CONNECT judge.test:443 HTTP/1.1\r\nHost: judge.test:443\r\n\r\n", 405, false},
        {"a body by length", "POST / HTTP/1.1\r\nHost: j\r\nContent-Length: 25\r\n\r\n" + m, 413,
         true},
        {"a chunked body",
         "POST / HTTP/1.1\r\nHost: j\r\nTransfer-Encoding: chunked\r\n\r\n19\r\n" + m +
             "\r\n0\r\n\r\n",
         413, true},
        {"GET with a body", "GET / HTTP/1.1\r\nHost: j\r\nContent-Length: 3\r\n\r\nabc", 413, true},
        {"garbage", m + "\r\n\r\n", 400, true},
        {"space before a colon", "GET / HTTP/1.1\r\nHost: j\r\nX" + m + " : 1\r\n\r\n", 400, true},
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\nX: " + m + "\r\n\r\n", 400, true},
        {"version 2", "GET / HTTP/2.0\r\nHost: j\r\n\r\n", 505, true},
    };
}

// After an answer: the connection is closed, or it serves the next request.
void expectConnectionEnd(JudgeClient& client, bool closes) {
    // The check uses up the connection when it closes; otherwise a second, plain request proves
    // that nothing of the first one was left over to spoil it.
    if (closes)
        EXPECT_TRUE(client.closedByServer());
    else
        EXPECT_EQ(client.ask().status, 200u) << "the connection stays for the next request";
}

TEST_F(JudgeServerTest, AnswersEachRequestByWhatArrived) {
    for (const ServerCase& c : serverCases()) {
        SCOPED_TRACE(c.name);
        // A new connection per row, since some rows end theirs.
        JudgeClient client(m_judge.endpoint());
        const JudgeReply reply = client.ask(c.request);
        EXPECT_EQ(reply.status, 200u);
        EXPECT_EQ(reply.contentType, "application/json; charset=utf-8");
        // Compared as text with the bytes that really arrived, so a length counted in characters
        // would fail on the row with replaced bytes.
        EXPECT_EQ(reply.contentLength, std::to_string(reply.body.size()));
        EXPECT_EQ(reply.connection, c.closes ? "close" : "keep-alive");
        const nlohmann::json page = reply.page();
        EXPECT_EQ(page["judge"], "sievegate-judge");
        EXPECT_EQ(page["remote_address"], "127.0.0.1");
        // The port the client's own socket is bound to, so the page must describe this very
        // connection.
        EXPECT_EQ(page["remote_port"], client.localEndpoint().port());
        EXPECT_EQ(page["method"], c.method);
        EXPECT_EQ(page["target"], c.target);
        EXPECT_EQ(page["version"], c.version);
        // Array equality takes in order and count, so a merged or reordered duplicate such as the
        // second Via would fail here.
        EXPECT_EQ(page["headers"], nlohmann::json(c.headers));
        expectConnectionEnd(client, c.closes);
    }
}

TEST_F(JudgeServerTest, RefusesWhatItDoesNotJudgeWithoutRepeatingIt) {
    for (const ErrorCase& c : errorCases()) {
        SCOPED_TRACE(c.name);
        JudgeClient client(m_judge.endpoint());
        const JudgeReply reply = client.ask(c.request);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.contentType, "text/plain; charset=utf-8");
        EXPECT_EQ(reply.contentLength, std::to_string(reply.body.size()));
        EXPECT_EQ(reply.connection, c.closes ? "close" : "keep-alive");
        // The bare word is looked for, not the whole marker, so an escaped copy such as
        // &lt;script&gt; is caught as well.
        EXPECT_EQ(reply.body.find("script"), std::string::npos) << reply.body;
        // Allow belongs to 405 alone; for the other statuses the field must be empty.
        EXPECT_EQ(reply.allow, c.status == 405 ? "GET, HEAD" : "");
        expectConnectionEnd(client, c.closes);
    }
}

TEST_F(JudgeServerTest, HeadGetsTheHeadOfThePageAlone) {
    // Both requests use one connection, so remote_port has the same digits in both pages and the
    // method is the only difference in length.
    JudgeClient client(m_judge.endpoint());
    const JudgeReply get = client.ask("GET / HTTP/1.1\r\nHost: j\r\n\r\n");
    const JudgeReply head = client.ask("HEAD / HTTP/1.1\r\nHost: j\r\n\r\n");
    EXPECT_EQ(head.status, 200u);
    EXPECT_EQ(head.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.contentLength, std::to_string(get.body.size() + 1)); // "HEAD" vs "GET"
    // Nothing of a body follows: the next answer starts right away.
    EXPECT_EQ(client.ask().page()["method"], "GET");
}

TEST_F(JudgeServerTest, KeepAliveServesManyRequestsOnOneConnection) {
    JudgeClient client(m_judge.endpoint());
    for (int i = 0; i < 5; ++i) {
        const std::string target = "/" + std::to_string(i);
        const JudgeReply reply = client.ask("GET " + target + " HTTP/1.1\r\nHost: j\r\n\r\n");
        EXPECT_EQ(reply.page()["target"], target);
        // The same port in every answer shows that all five came over the one connection.
        EXPECT_EQ(reply.page()["remote_port"], client.localEndpoint().port());
    }
    // Two requests in one write are answered in turn.
    client.send("GET /a HTTP/1.1\r\nHost: j\r\n\r\nHEAD /b HTTP/1.1\r\nHost: j\r\n\r\n");
    EXPECT_EQ(client.read().page()["target"], "/a");
    // This answer must be read as one to HEAD: it announces a length but brings no body, and a
    // normal read would wait for bytes that do not come.
    EXPECT_EQ(client.read(true).status, 200u);
    // A further exchange shows that both sides still agree on where an answer ends.
    EXPECT_EQ(client.ask().status, 200u);
}

TEST_F(JudgeServerTest, IdleConnectionIsClosed) {
    JudgeClient client(m_judge.endpoint());
    // An answered request comes first, so the wait that follows is that of an idle kept connection
    // and not of one that has yet to send anything.
    EXPECT_EQ(client.ask().status, 200u);
    EXPECT_TRUE(client.closedByServer()); // after the one-second idle time-out
}

TEST_F(JudgeServerTest, HeadOverTheLimitIsRefusedAndClosed) {
    // Everything before the padding, 33 bytes. It counts to the size of the head like the rest.
    const std::string start = "GET / HTTP/1.1\r\nHost: j\r\nX-Long: ";
    struct Case {
        std::size_t headSize;
        unsigned status;
    };
    // The last size that fits, the first that does not, and one far beyond the limit, where the
    // client must still get to read its 431.
    for (const Case& c : {Case{16 * 1024, 200}, Case{16 * 1024 + 1, 431}, Case{64 * 1024, 431}}) {
        SCOPED_TRACE(c.headSize);
        JudgeClient client(m_judge.endpoint());
        // The 4 is the two CR LF pairs after the padding. For 16384 bytes that makes 16384 - 33 -
        // 4 = 16347 letters.
        client.send(start + std::string(c.headSize - start.size() - 4, 'a') + "\r\n\r\n");
        const JudgeReply reply = client.read();
        EXPECT_EQ(reply.status, c.status);
        if (c.status != 200) {
            EXPECT_EQ(reply.body.find("aaaa"), std::string::npos);
            EXPECT_TRUE(client.closedByServer());
        }
    }
}

TEST_F(JudgeServerTest, SlowHeadIsCutOffWhateverItsPace) {
    // A byte every 300 ms would pass any wait for the next byte; the whole head
    // has one second. The client keeps going far longer than that.
    JudgeClient client(m_judge.endpoint());
    // The empty line is left out, so the head stays open; the X bytes sent later only lengthen an
    // unfinished header name.
    client.send("GET / HTTP/1.1\r\nHost: j\r\n");
    bool cutOff = false;
    // At most 40 waits of 300 ms, 12 seconds in all, against a limit of one second.
    for (int i = 0; i < 40 && !cutOff; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        try {
            client.send("X");
        } catch (const std::runtime_error&) {
            cutOff = true; // the server closed, and the byte after met a reset
        }
    }
    EXPECT_TRUE(cutOff) << "the head went on for 12 seconds";
}

TEST(JudgeServer, ConnectionsBeyondTheCapAreClosedWhileTheOthersAreServed) {
    JudgeServerOptions options = loopbackJudgeOptions();
    options.maxConnections = 2;
    // Longer than the 20 seconds a client waits. With the usual one second, the first two
    // connections could be closed for idling and make room, and the cap would not be what is
    // tested.
    options.idleTimeout = std::chrono::seconds(30);
    RunningJudge judge(options);
    // Held by pointer so that the test can close this connection before its end.
    auto first = std::make_unique<JudgeClient>(judge.endpoint());
    JudgeClient second(judge.endpoint());
    // A connect can succeed before the server has accepted it. An answer on both proves that both
    // places are taken before the third client comes.
    EXPECT_EQ(first->ask().status, 200u);
    EXPECT_EQ(second.ask().status, 200u);

    JudgeClient third(judge.endpoint());
    EXPECT_TRUE(third.closedByServer());
    EXPECT_EQ(first->ask().status, 200u);
    EXPECT_EQ(second.ask().status, 200u);

    // A place set free is taken again.
    first.reset();
    // The server learns of the closed connection on its own threads, a little later. A fourth
    // client connecting at once could still find the cap reached.
    while (judge.server().openConnections() > 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    JudgeClient fourth(judge.endpoint());
    EXPECT_EQ(fourth.ask().status, 200u);
}

TEST(JudgeServer, ToldTheIpv6PeerAddressWithoutBrackets) {
    JudgeServerOptions options = loopbackJudgeOptions();
    // Added behind the IPv4 entry, so it is listener 1 below. Port 0 lets the system pick a free
    // one.
    options.listen.push_back({boost::asio::ip::make_address("::1"), 0});
    RunningJudge judge(options);
    JudgeClient client(judge.endpoint(1));
    const nlohmann::json page = client.ask().page();
    EXPECT_EQ(page["remote_address"], "::1");
    EXPECT_EQ(page["remote_port"], client.localEndpoint().port());
    // The IPv4 listener serves alongside.
    EXPECT_EQ(JudgeClient(judge.endpoint(0)).ask().page()["remote_address"], "127.0.0.1");
}

TEST(JudgeServer, ServesTlsWithTheGivenCertificate) {
    // Declared before the judge and the client, so the folder with the certificate files outlives
    // both.
    testsupport::TempFolder folder("sievegate-judge");
    testsupport::TestCertificates certificates(folder);
    JudgeServerOptions options = loopbackJudgeOptions();
    options.certificateFile = certificates.origin().certificate.string();
    options.keyFile = certificates.origin().key.string();
    RunningJudge judge(options);
    JudgeClient client(judge.endpoint(), certificates.caFile());
    EXPECT_EQ(client.ask().page()["remote_address"], "127.0.0.1");
    // The refusal keeps the TLS connection open as it does a plain one: the next request goes over
    // it.
    EXPECT_EQ(client.ask("PUT / HTTP/1.1\r\nHost: j\r\n\r\n").status, 405u);
    EXPECT_EQ(client.ask("GET / HTTP/1.1\r\nHost: j\r\nConnection: close\r\n\r\n").status, 200u);
    EXPECT_TRUE(client.closedByServer());
}

TEST(JudgeServer, RefusesAKeyWithoutItsCertificate) {
    testsupport::TempFolder folder("sievegate-judge");
    testsupport::TestCertificates certificates(folder);
    JudgeServerOptions options = loopbackJudgeOptions();
    options.certificateFile = certificates.origin().certificate.string();
    options.keyFile = certificates.otherName().key.string();
    // The server is built directly, without RunningJudge, because the constructor itself must
    // throw, before any thread runs. Here the key belongs to another certificate; below, the
    // certificate comes with no key at all.
    EXPECT_THROW(JudgeServer{options}, std::runtime_error);
    options.keyFile.clear();
    EXPECT_THROW(JudgeServer{options}, std::runtime_error);
}

} // namespace
} // namespace sievegate
