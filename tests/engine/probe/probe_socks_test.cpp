// The probe's SOCKS 4, 4A and 5 exchanges against scripted peers: the request
// bytes, every reply code and the answers that never come.
#include "tests/engine/probe/probetestsupport.h"
#include "tests/support/scriptedpeer.h"

#include <gtest/gtest.h>

#include <optional>

namespace sievegate {
namespace {

using namespace testsupport;

// Appends each value as one char, so zero bytes stay in the result, where a plain C string would
// end at the first one. A value up to 255 fits one byte: bytes({5, 255}) has length 2 and holds
// 0x05 and 0xFF.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// After a granted SOCKS request the peer is the origin: it answers "ok".
void serveOrigin(PeerConnection& connection) {
    // The blank line ends the GET head, so the page goes out only after the probe has sent its
    // whole request through the granted connection.
    connection.readUntil("\r\n\r\n");
    connection.send(okResponse);
    connection.drain();
}

// A SOCKS 4 or 4A peer answering with reply code `code` (90 grants).
ScriptedPeer::Script socks4Peer(int code, bool remoteName) {
    return [=](PeerConnection& connection) {
        // The fixed part of a SOCKS 4 request: version, command, two port bytes and four address
        // bytes. The user id after it has no length field, so the script has to look for its
        // closing zero.
        connection.readExactly(8);
        connection.readUntil(std::string(1, '\0')); // user id
        // SOCKS 4A puts the host name after the user id, with a zero of its own. Waiting for that
        // second zero on plain SOCKS 4 would stall the exchange, because the client then sends
        // nothing more until it has the reply.
        if (remoteName)
            connection.readUntil(std::string(1, '\0'));
        connection.send(bytes({0, code, 0, 0, 0, 0, 0, 0}));
        // Only a grant turns the connection into a tunnel. After any other code no GET is
        // expected, so the script just drains what is left.
        if (code == 90)
            serveOrigin(connection);
        else
            connection.drain();
    };
}

TEST(ProbeSocks4, MapsEveryReplyCode) {
    // Codes 91 to 93 each have their own text. 94 and 0 lie on either side of the defined range
    // and must both end in the message for unknown codes.
    const std::pair<int, ProbeOutcome> cases[] = {
        {90, page("ok")},
        {91, failure("Request rejected or failed.")},
        {92, failure("Request rejected because SOCKS server cannot connect.")},
        {93, failure("Request rejected because the client program and identd report different "
                     "user-ids.")},
        {94, failure("Unknown socks error.")},
        {0, failure("Unknown socks error.")},
    };
    for (const auto& [code, expected] : cases) {
        for (const char* protocol : {"socks4", "socks4a"}) {
            // The std::string makes this a comparison of text; two const char pointers would
            // compare addresses.
            ScriptedPeer peer(socks4Peer(code, protocol == std::string("socks4a")));
            EXPECT_EQ(probeProxy(testRequest("http://127.0.0.1:8080/", protocol, "127.0.0.1",
                                             peer.portText())),
                      expected)
                << protocol << " code " << code;
        }
    }
}

TEST(ProbeSocks4, SendsTheRequestBytes) {
    struct Case {
        const char* protocol;
        const char* url;
        const char* username;
        std::string expected;
    };
    const Case cases[] = {
        {"socks4", "http://127.0.0.1:8080/", "bob",
         bytes({4, 1, 0x1f, 0x90, 127, 0, 0, 1}) + "bob" + bytes({0})},
        {"socks4", "http://localhost/", "", bytes({4, 1, 0, 80, 127, 0, 0, 1, 0})},
        {"socks4a", "http://origin.test:8080/", "bob",
         bytes({4, 1, 0x1f, 0x90, 0, 0, 0, 1}) + "bob" + bytes({0}) + "origin.test" + bytes({0})},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer(socks4Peer(90, c.protocol == std::string("socks4a")));
        // A password is passed as well, although SOCKS 4 has no field for one; the expected bytes
        // show that none is sent.
        EXPECT_EQ(probeProxy(testRequest(c.url, c.protocol, "127.0.0.1", peer.portText(),
                                         c.username, "pw")),
                  page("ok"))
            << c.url;
        // One entry means one connection. The check has to be an ASSERT, since the lines below
        // index the first entry.
        ASSERT_EQ(peer.received().size(), 1u);
        // Compares a prefix only, because the recorded bytes run on into the GET request sent
        // after the grant.
        EXPECT_EQ(peer.received()[0].substr(0, c.expected.size()), c.expected) << c.url;
        EXPECT_NE(peer.received()[0].find("GET / HTTP/1.1\r\n"), std::string::npos) << c.url;
    }
}

TEST(ProbeSocks4, ReadErrorIsTheMessage) {
    // The read limit of 100 ms is what ends this probe. SOCKS 4 passes the read error on as its
    // message, while SOCKS 5 replaces it with one of its own.
    ScriptedPeer silent(scripts::neverAnswer());
    EXPECT_EQ(
        probeProxy(withLimits(
            testRequest("http://127.0.0.1/", "socks4", "127.0.0.1", silent.portText()), 2000, 100)),
        failure("Read timed out."));
    ScriptedPeer closing(scripts::closeAtOnce());
    EXPECT_EQ(
        probeProxy(testRequest("http://127.0.0.1/", "socks4a", "127.0.0.1", closing.portText())),
        failure("Connection Closed Gracefully."));
}

// What a SOCKS 5 peer answers at each step; a step without an answer closes.
struct Socks5Plan {
    // Answers the greeting with version and chosen method. The script reads the second byte of
    // each answer, so an answer that is given needs at least two bytes.
    std::optional<std::string> method;
    // Answers the user name and password; a second byte of 0 accepts them. It is used only when
    // method 2 was both offered and chosen.
    std::optional<std::string> auth;
    // Answers the connect request; a second byte of 0 grants it and makes the peer serve the page.
    std::optional<std::string> reply;
};

ScriptedPeer::Script socks5Peer(Socks5Plan plan) {
    // The plan is captured by copy because the script runs after this function has returned.
    return [plan](PeerConnection& connection) {
        // Tells the caller whether to go on. Without an answer it ends the sending side first, so
        // that the probe sees the close, and then drains what the probe still sends.
        auto answer = [&](const std::optional<std::string>& reply) {
            if (reply)
                return connection.send(*reply);
            connection.shutdownSend();
            connection.drain();
            return false;
        };
        // Version, a method count of one and the single method offered: 0 for no authentication, 2
        // for user name and password.
        std::string greeting = connection.readExactly(3);
        if (greeting.size() < 3 || !answer(plan.method))
            return;
        if (greeting[2] == 2 && plan.method->at(1) == 2) {
            // Two bytes, version and name length, come before the name, and one length byte before
            // the password. The cast to unsigned char matters for a length of 255, which as a
            // signed char would be -1 and turn into a huge count.
            connection.readExactly(static_cast<unsigned char>(connection.readExactly(2).at(1)));
            connection.readExactly(static_cast<unsigned char>(connection.readExactly(1).at(0)));
            if (!answer(plan.auth) || plan.auth->at(1) != 0)
                return connection.drain();
        } else if (greeting[2] != plan.method->at(1)) {
            // The chosen method is not the one offered, for example 255 or 2 against an offered 0.
            // The probe should give up here, so no request is read.
            return connection.drain();
        }
        std::string head = connection.readExactly(4);
        if (head.size() < 4)
            return;
        // The address type decides how much is left to read, always including two port bytes: 4 +
        // 2 for IPv4, 16 + 2 for IPv6, and for a name its length byte plus 2, so 13 for
        // "origin.test".
        switch (head[3]) {
        case 1:
            connection.readExactly(6);
            break;
        case 3:
            connection.readExactly(static_cast<unsigned char>(connection.readExactly(1)[0]) + 2);
            break;
        case 4:
            connection.readExactly(18);
            break;
        }
        if (!answer(plan.reply))
            return;
        if (plan.reply->at(1) == 0)
            serveOrigin(connection);
        else
            connection.drain();
    };
}

std::string socks5Reply(int code) {
    return bytes({5, code, 0, 1, 127, 0, 0, 1, 0x1f, 0x90});
}

TEST(ProbeSocks5, MapsEveryReplyCode) {
    // Indexed by reply code. Entry 0 stays null because a grant yields the page, and the
    // conditional below never turns that entry into a string. Code 9 is the first one past the
    // defined replies.
    const char* messages[] = {
        nullptr,
        "General SOCKS server failure.",
        "Connection not allowed by ruleset.",
        "Network unreachable.",
        "Host unreachable.",
        "Connection refused.",
        "TTL expired.",
        "Command not supported.",
        "Address type not supported.",
        "Unknown socks error.",
    };
    for (int code = 0; code <= 9; ++code) {
        ScriptedPeer peer(socks5Peer({bytes({5, 0}), std::nullopt, socks5Reply(code)}));
        EXPECT_EQ(
            probeProxy(testRequest("http://origin.test/", "socks5", "127.0.0.1", peer.portText())),
            code == 0 ? page("ok") : failure(messages[code]))
            << "code " << code;
    }
}

TEST(ProbeSocks5, FailsOnMethodAuthenticationAndSilence) {
    struct Case {
        const char* name;
        Socks5Plan plan;
        const char* username;
        std::int32_t readMs;
        ProbeOutcome expected;
    };
    const ProbeOutcome method = failure("Invalid socks authentication method.");
    const ProbeOutcome silent = failure("Socks server did not respond.");
    // An empty pair of braces is a step without an answer. The probe offers method 2 exactly when
    // a user name is set, so "skips the password" answers 0 to an offered 2 and must fail too. The
    // bound address in a reply may be a name or IPv6, and its length must be worked out before the
    // page can be read.
    const Case cases[] = {
        {"no acceptable method", {bytes({5, 255}), {}, {}}, "", 2000, method},
        {"insists on a password", {bytes({5, 2}), {}, {}}, "", 2000, method},
        {"skips the password", {bytes({5, 0}), {}, {}}, "user", 2000, method},
        {"password refused",
         {bytes({5, 2}), bytes({1, 1}), {}},
         "user",
         2000,
         failure("Authentication error to socks server.")},
        {"password accepted",
         {bytes({5, 2}), bytes({1, 0}), socks5Reply(0)},
         "user",
         2000,
         page("ok")},
        {"closes instead of a method", {{}, {}, {}}, "", 2000, silent},
        {"closes instead of the auth status", {bytes({5, 2}), {}, {}}, "user", 2000, silent},
        {"closes instead of the reply", {bytes({5, 0}), {}, {}}, "", 2000, silent},
        {"unknown address type",
         {bytes({5, 0}), {}, bytes({5, 0, 0, 9, 0})},
         "",
         2000,
         failure("Unknown socks error.")},
        {"bound name",
         {bytes({5, 0}), {}, bytes({5, 0, 0, 3, 3, 'a', 'b', 'c', 0, 80})},
         "",
         2000,
         page("ok")},
        {"bound IPv6",
         {bytes({5, 0}), {}, bytes({5, 0, 0, 4}) + std::string(16, '\1') + bytes({0, 80})},
         "",
         2000,
         page("ok")},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer(socks5Peer(c.plan));
        EXPECT_EQ(probeProxy(withLimits(testRequest("http://origin.test/", "socks5", "127.0.0.1",
                                                    peer.portText(), c.username, "pw"),
                                        2000, c.readMs)),
                  c.expected)
            << c.name;
    }
    ScriptedPeer never(scripts::neverAnswer());
    // Silence until the read limit gives the same message as a peer that closes early.
    EXPECT_EQ(probeProxy(withLimits(
                  testRequest("http://origin.test/", "socks5", "127.0.0.1", never.portText()), 2000,
                  100)),
              silent);
}

TEST(ProbeSocks5, SendsTheRequestBytes) {
    struct Case {
        const char* url;
        std::string username;
        std::string password;
        std::string expected;
        const char* host; // the Host header the origin sees
    };
    // Longer than a one-byte length can express, so the probe is expected to cut the name or
    // password to 255 bytes and send 255 as the length.
    const std::string longName(300, 'n');
    const Case cases[] = {
        {"http://127.0.0.1:8080/", "", "", bytes({5, 1, 0, 5, 1, 0, 1, 127, 0, 0, 1, 0x1f, 0x90}),
         "Host: 127.0.0.1:8080\r\n"},
        {"http://origin.test/", "", "",
         bytes({5, 1, 0, 5, 1, 0, 3, 11}) + "origin.test" + bytes({0, 80}),
         "Host: origin.test\r\n"},
        {"http://[::1]:8080/", "", "",
         bytes({5, 1, 0, 5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1f, 0x90}),
         "Host: [::1]:8080\r\n"},
        {"http://origin.test/", longName, "pw",
         bytes({5, 1, 2, 1, 255}) + std::string(255, 'n') + bytes({2}) + "pw" +
             bytes({5, 1, 0, 3, 11}) + "origin.test" + bytes({0, 80}),
         "Host: origin.test\r\n"},
        {"http://origin.test/", "u", longName,
         bytes({5, 1, 2, 1, 1}) + "u" + bytes({255}) + std::string(255, 'n') +
             bytes({5, 1, 0, 3, 11}) + "origin.test" + bytes({0, 80}),
         "Host: origin.test\r\n"},
    };
    for (const Case& c : cases) {
        // Chooses the method the probe should have offered, so the script goes on to the connect
        // request. The accepting auth answer goes unused when there is no user name.
        ScriptedPeer peer(
            socks5Peer({bytes({5, c.username.empty() ? 0 : 2}), bytes({1, 0}), socks5Reply(0)}));
        EXPECT_EQ(probeProxy(testRequest(c.url, "socks5", "127.0.0.1", peer.portText(), c.username,
                                         c.password)),
                  page("ok"))
            << c.url;
        ASSERT_EQ(peer.received().size(), 1u);
        const std::string got = peer.received()[0];
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.url;
        EXPECT_NE(got.find(c.host), std::string::npos) << c.url;
    }
}

} // namespace
} // namespace sievegate
