// sievegate-gateway's command line.
#include "gateway/gatewayoptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace sievegate::gateway {
namespace {

using Args = std::vector<std::string>;

// Runs parseGatewayOptions on argument lists held in the code and looks at nothing but what it
// returns or throws. One test takes accepted command lines and compares the fields of the result,
// first with hardly any options and then with many at once. The other walks a table of refused
// command lines, where the parser must throw std::invalid_argument with a text that tells the user
// which rule was broken. A new option needs a value in the first test and, if it can be refused, a
// row in the table.
TEST(GatewayOptionsTest, DefaultsToLoopbackAndReadsEveryOption) {
    // Only the source of the proxies is given, as a command line without one is refused, so the
    // values checked below are defaults.
    const GatewayOptions plain = parseGatewayOptions({"--list", "l.txt"});
    // Fatal on failure, because the next lines index element 0.
    ASSERT_EQ(plain.config.httpListen.size(), 1u);
    EXPECT_EQ(plain.config.httpListen[0].address().to_string(), "127.0.0.1");
    EXPECT_EQ(plain.config.httpListen[0].port(), defaultPort);
    EXPECT_EQ(plain.config.connectPorts, std::vector<std::uint16_t>{443});
    EXPECT_EQ(plain.config.rotation, RotationMode::Request);

    // The list is given as "--list=l.txt" and the other values as separate arguments, so both
    // forms are parsed. Related options get different numbers (tries 4, errors 2, connections 10),
    // so a value stored in the wrong field shows.
    const GatewayOptions all = parseGatewayOptions({"--list=l.txt",
                                                    "--listen",
                                                    "[::1]:1",
                                                    "--socks-listen",
                                                    "127.0.0.1:2",
                                                    "--status",
                                                    "127.0.0.1:3",
                                                    "--auth",
                                                    "u:p:q",
                                                    "--allow",
                                                    "10.0.0.0/8",
                                                    "--rotate",
                                                    "5",
                                                    "--session-ttl",
                                                    "60",
                                                    "--max-tries",
                                                    "4",
                                                    "--max-errors",
                                                    "2",
                                                    "--bench-time",
                                                    "9",
                                                    "--connect-ports",
                                                    "443,8443",
                                                    "--max-connections",
                                                    "10",
                                                    "--connect-timeout",
                                                    "100",
                                                    "--read-timeout",
                                                    "200",
                                                    "--idle-timeout",
                                                    "30",
                                                    "--protocol",
                                                    "socks5",
                                                    "--anonymity",
                                                    "elite",
                                                    "--country",
                                                    "de,fr",
                                                    "--max-latency",
                                                    "250",
                                                    "--log"});
    EXPECT_EQ(all.listFile, "l.txt");
    EXPECT_EQ(all.config.httpListen.at(0).port(), 1);
    EXPECT_EQ(all.config.socksListen.at(0).port(), 2);
    EXPECT_EQ(all.status->port(), 3);
    EXPECT_EQ(*all.config.authUser, "u");
    // The split is at the first colon: "u:p:q" gives user "u" and password "p:q". A password may
    // therefore hold colons, a user name can't.
    EXPECT_EQ(all.config.authPassword, "p:q");
    EXPECT_EQ(all.config.allow.size(), 1u);
    // A number after --rotate picks the mode and is also the count: "5" gives Every with
    // requestsPerUpstream 5. The words have modes of their own, as the last check shows with
    // "session".
    EXPECT_EQ(all.config.rotation, RotationMode::Every);
    EXPECT_EQ(all.config.requestsPerUpstream, 5u);
    EXPECT_EQ(all.config.sessionTtl, std::chrono::seconds(60));
    EXPECT_EQ(all.config.maxTries, 4u);
    EXPECT_EQ(all.config.maxErrors, 2u);
    EXPECT_EQ(all.config.benchTime, std::chrono::seconds(9));
    EXPECT_EQ(all.config.connectPorts, (std::vector<std::uint16_t>{443, 8443}));
    EXPECT_EQ(all.config.maxConnections, 10u);
    // Units differ by option: connect and read timeouts are milliseconds, while the idle timeout,
    // session lifetime and bench time are seconds.
    EXPECT_EQ(all.config.connectTimeout, std::chrono::milliseconds(100));
    EXPECT_EQ(all.config.readTimeout, std::chrono::milliseconds(200));
    EXPECT_EQ(all.config.idleTimeout, std::chrono::seconds(30));
    EXPECT_EQ(all.list.defaultProtocol, Protocol::Socks5);
    EXPECT_EQ(all.list.filter.leastAnonymity, Anonymity::Elite);
    // The value is split at commas and put in upper case, so "de,fr" must come out as "DE" and
    // "FR".
    EXPECT_EQ(all.list.filter.countries, (std::vector<std::string>{"DE", "FR"}));
    // Given in milliseconds but kept in microseconds: 250 * 1000 = 250000.
    EXPECT_EQ(*all.list.filter.maxLatencyMicroseconds, 250000);
    EXPECT_TRUE(all.log);
    EXPECT_EQ(parseGatewayOptions({"--list", "l", "--rotate", "session"}).config.rotation,
              RotationMode::Session);
}

TEST(GatewayOptionsTest, RefusesAnOpenProxyAndBadValues) {
    struct Case {
        Args args;
        const char* message;
    };
    // Rows that test a single option start with a valid "--list l", so the option under test is
    // the only thing wrong. Some values lie just past a limit, such as 0 tries where 1 is the
    // least. "localhost:8899" is refused because a listener takes a numeric address, not a host
    // name.
    const Case cases[] = {
        {{}, "--list FILE or --pool FILE is needed"},
        {{"--list", "l", "--pool", "p"}, "only one of them"},
        {{"--list", "l", "--listen", "0.0.0.0:8899"}, "a listener outside loopback needs"},
        {{"--list", "l", "--socks-listen", "[::]:1080"}, "a listener outside loopback needs"},
        {{"--list", "l", "--status", "192.0.2.1:80"}, "a listener outside loopback needs"},
        {{"--list", "l", "--listen", "localhost:8899"}, "--listen needs ADDRESS:PORT"},
        {{"--list", "l", "--socks-listen", "127.0.0.1"}, "--socks-listen needs ADDRESS:PORT"},
        {{"--list", "l", "--auth", "nocolon"}, "--auth needs USER:PASSWORD"},
        {{"--list", "l", "--allow", "10.0.0.0/99"}, "--allow needs an address block"},
        {{"--list", "l", "--rotate", "sometimes"}, "--rotate needs a number"},
        {{"--list", "l", "--max-tries", "0"}, "--max-tries needs a number from 1"},
        {{"--list", "l", "--connect-ports", "443,x"}, "--connect-ports needs a number"},
        {{"--list", "l", "--protocol", "ftp"}, "--protocol needs http, socks4"},
        {{"--list", "l", "--anonymity", "secret"}, "--anonymity needs"},
        {{"--list", "l", "--country", "Germany"}, "--country needs two-letter"},
        {{"--list", "l", "--max-latency", "-1"}, "--max-latency needs milliseconds"},
        {{"--list", "l", "--log=yes"}, "--log takes no value"},
        {{"--list"}, "--list needs a value"},
    };
    for (const Case& c : cases) {
        // Another exception type isn't caught here, so it would leave the loop and fail the test.
        try {
            parseGatewayOptions(c.args);
            // Reached only when the parser returned. The failure isn't fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::invalid_argument& error) {
            // The expected text is only a part of the message, so the wording around it may change
            // freely.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // Outside loopback with someone kept out it starts.
    EXPECT_NO_THROW(parseGatewayOptions({"--list", "l", "--listen", "0.0.0.0:1", "--auth", "a:b"}));
    // Either option is enough alone: the line above has only --auth, this one only --allow.
    EXPECT_NO_THROW(
        parseGatewayOptions({"--list", "l", "--listen", "0.0.0.0:1", "--allow", "10.0.0.0/8"}));
}

} // namespace
} // namespace sievegate::gateway
