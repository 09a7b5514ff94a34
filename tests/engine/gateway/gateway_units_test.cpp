// The gateway's pieces that need no network: the readers of what clients send,
// the rules of the fronts, the head passed on, the list and the rotation.
#include "engine/gateway/addressrange.h"
#include "engine/gateway/clientuser.h"
#include "engine/gateway/frontmessages.h"
#include "engine/gateway/frontrules.h"
#include "engine/gateway/socksgreeting.h"
#include "engine/gateway/upstreamlist.h"
#include "engine/gateway/upstreampool.h"
#include "engine/judge/requestheadreader.h"
#include "engine/probe/probeurl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <thread>

namespace sievegate {
namespace {

namespace ip = boost::asio::ip;

TEST(AddressRangeTest, ContainsByPrefix) {
    struct Case {
        const char* range;
        const char* address;
        bool contained;
    };
    const Case cases[] = {
        {"127.0.0.0/8", "127.1.2.3", true},
        {"127.0.0.0/8", "128.0.0.1", false},
        {"192.168.1.0/25", "192.168.1.127", true},
        {"192.168.1.0/25", "192.168.1.128", false},
        {"10.0.0.1", "10.0.0.1", true},
        {"10.0.0.1", "10.0.0.2", false},
        {"0.0.0.0/0", "8.8.8.8", true},
        {"::1/128", "::1", true},
        {"fd00::/8", "fd12::1", true},
        {"fd00::/8", "fe80::1", false},
        // A client on a dual-stack socket arrives IPv4-mapped.
        {"127.0.0.0/8", "::ffff:127.0.0.1", true},
        {"::1", "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        auto range = AddressRange::parse(c.range);
        ASSERT_TRUE(range) << c.range;
        EXPECT_EQ(range->contains(ip::make_address(c.address)), c.contained)
            << c.range << " " << c.address;
    }
    for (const char* bad : {"", "10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/x", "host/8"})
        EXPECT_FALSE(AddressRange::parse(bad)) << bad;
}

TEST(ClientUserTest, MarkersPickCountryAndSession) {
    struct Case {
        const char* userName;
        ClientUser expected;
    };
    const Case cases[] = {
        {"alice", {"alice", "", ""}},
        {"alice-session-abc", {"alice", "", "abc"}},
        {"alice-country-de-session-abc", {"alice", "DE", "abc"}},
        {"alice-session-abc-country-fr", {"alice", "FR", "abc"}},
        {"my-team-country-us", {"my-team", "US", ""}},
        {"session-abc", {"session-abc", "", ""}},     // the user's own name
        {"alice-session", {"alice-session", "", ""}}, // a marker with nothing after it
        {"", {"", "", ""}},
    };
    for (const Case& c : cases) {
        const ClientUser user = parseClientUser(c.userName);
        EXPECT_EQ(user.name, c.expected.name) << c.userName;
        EXPECT_EQ(user.country, c.expected.country) << c.userName;
        EXPECT_EQ(user.session, c.expected.session) << c.userName;
    }
}

TEST(FrontRulesTest, AdmitsOnlyTheConfiguredUser) {
    GatewayConfig open;
    EXPECT_TRUE(admitClient(open, "", ""));
    EXPECT_EQ(admitClient(open, "x-session-1", "any")->session, "1");

    GatewayConfig closed;
    closed.authUser = "alice";
    closed.authPassword = "pw:with:colons";
    EXPECT_TRUE(admitClient(closed, "alice", "pw:with:colons"));
    EXPECT_TRUE(admitClient(closed, "alice-country-de-session-7", "pw:with:colons"));
    EXPECT_FALSE(admitClient(closed, "alice", "pw:with:colon"));
    EXPECT_FALSE(admitClient(closed, "alicex", "pw:with:colons"));
    EXPECT_FALSE(admitClient(closed, "", ""));
}

TEST(FrontRulesTest, ReadsBasicCredentialsAndAuthorities) {
    auto credentials = basicCredentials("Basic YWxpY2U6cHc6eA=="); // alice:pw:x
    ASSERT_TRUE(credentials);
    EXPECT_EQ(credentials->first, "alice");
    EXPECT_EQ(credentials->second, "pw:x");
    EXPECT_TRUE(basicCredentials("basic  YTpi")); // scheme without regard to case
    EXPECT_FALSE(basicCredentials("Bearer YTpi"));
    EXPECT_FALSE(basicCredentials("Basic !!!!"));
    EXPECT_FALSE(basicCredentials("Basic YWJj")); // "abc": no colon

    auto v4 = authorityTarget("example.org:443");
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->host, "example.org");
    EXPECT_EQ(v4->port, 443);
    auto v6 = authorityTarget("[::1]:8443");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    EXPECT_TRUE(v6->ipv6Literal);
    for (const char* bad : {"example.org", "example.org:", ":443", "example.org:0",
                            "example.org:65536", "::1:443", "[::1]443", "[nothing]:443", "a:b"})
        EXPECT_FALSE(authorityTarget(bad)) << bad;
}

TEST(FrontRulesTest, KnowsItsOwnAddresses) {
    const std::vector<ip::tcp::endpoint> own{{ip::make_address("127.0.0.1"), 8899},
                                             {ip::make_address("0.0.0.0"), 1080}};
    EXPECT_TRUE(isOwnAddress(own, {"127.0.0.1", false, 8899}));
    EXPECT_TRUE(isOwnAddress(own, {"localhost", false, 8899}));
    EXPECT_TRUE(isOwnAddress(own, {"LOCALHOST", false, 1080}));
    EXPECT_TRUE(isOwnAddress(own, {"127.0.0.2", false, 1080}));
    EXPECT_TRUE(isOwnAddress(own, {"::1", true, 1080}));
    EXPECT_FALSE(isOwnAddress(own, {"127.0.0.1", false, 8898}));
    EXPECT_FALSE(isOwnAddress(own, {"example.org", false, 8899}));
}

TEST(SocksGreetingTest, ReadsOffersCredentialsAndRequests) {
    using namespace std::string_literals;
    std::size_t used = 0;
    SocksOffer offer;
    EXPECT_EQ(readSocksOffer("\x05"s, offer, used), SocksRead::NeedMore);
    EXPECT_EQ(readSocksOffer("\x05\x02\x00"s, offer, used), SocksRead::NeedMore);
    EXPECT_EQ(readSocksOffer("\x04\x01\x00"s, offer, used), SocksRead::Bad);
    EXPECT_EQ(readSocksOffer("\x05\x00"s, offer, used), SocksRead::Bad);
    ASSERT_EQ(readSocksOffer("\x05\x02\x00\x02rest"s, offer, used), SocksRead::Done);
    EXPECT_EQ(used, 4u);
    EXPECT_TRUE(offer.noAuthentication);
    EXPECT_TRUE(offer.userPassword);

    std::string user;
    std::string password;
    EXPECT_EQ(readSocksCredentials("\x01\x03us"s, user, password, used), SocksRead::NeedMore);
    EXPECT_EQ(readSocksCredentials("\x02\x01u\x01p"s, user, password, used), SocksRead::Bad);
    ASSERT_EQ(readSocksCredentials("\x01\x03usr\x00"s, user, password, used), SocksRead::Done);
    EXPECT_EQ(user, "usr");
    EXPECT_EQ(password, "");
    EXPECT_EQ(used, 6u);

    struct Case {
        std::string bytes;
        SocksRead outcome;
        std::string host;
        std::uint16_t port;
        std::uint8_t problem;
    };
    const Case cases[] = {
        {"\x05\x01\x00\x01\x7f\x00\x00\x01\x01\xbb"s, SocksRead::Done, "127.0.0.1", 443, 0},
        {"\x05\x01\x00\x03\x0b"s + "example.org\x00\x50"s, SocksRead::Done, "example.org", 80, 0},
        {"\x05\x01\x00\x04"s + std::string(15, '\0') + "\x01\x20\xfb"s, SocksRead::Done, "::1",
         8443, 0},
        {"\x05\x01\x00\x03\x03"s + "a\x00"s + "b\x00\x50"s, SocksRead::Done, "a\0b"s, 80, 4},
        {"\x05\x01\x00\x09"s, SocksRead::Done, "", 0, 8},
        {"\x05\x01\x00\x03\x0b"s + "example"s, SocksRead::NeedMore, "", 0, 0},
        {"\x05\x01\x00\x03\x00\x00\x50"s, SocksRead::Bad, "", 0, 0},
        {"\x05\x01\x01\x01\x7f\x00\x00\x01\x01\xbb"s, SocksRead::Bad, "", 0, 0},
    };
    for (const Case& c : cases) {
        SocksRequest request;
        ASSERT_EQ(readSocksRequest(c.bytes, request, used), c.outcome) << c.host;
        if (c.outcome != SocksRead::Done)
            continue;
        EXPECT_EQ(request.problem, c.problem) << c.host;
        if (c.problem == 8)
            continue;
        EXPECT_EQ(request.target.host, c.host);
        EXPECT_EQ(request.target.port, c.port);
        EXPECT_EQ(used, c.bytes.size());
    }
}

// The head of a request as the front reads it.
JudgeRequest readRequest(const std::string& head) {
    RequestHeadReader reader;
    reader.setBodiesAllowed(true);
    const auto space = reader.space();
    std::memcpy(space.data(), head.data(), head.size());
    EXPECT_EQ(reader.commit(head.size()), RequestHeadReader::Outcome::Complete) << reader.failure();
    return reader.request();
}

TEST(ForwardedHeadTest, LeavesHopByHopHeadersBehind) {
    const JudgeRequest request = readRequest("POST http://origin.test:81/a?b HTTP/1.1\r\n"
                                             "Host: origin.test:81\r\n"
                                             "Proxy-Authorization: Basic Y2xpZW50OnNlY3JldA==\r\n"
                                             "Proxy-Connection: keep-alive\r\n"
                                             "Connection: keep-alive, X-Private\r\n"
                                             "X-Private: 1\r\n"
                                             "Keep-Alive: 300\r\n"
                                             "TE: trailers\r\n"
                                             "Transfer-Encoding: chunked\r\n"
                                             "Accept: */*\r\n\r\n");
    ProbeUrl url;
    ASSERT_EQ(parseProbeUrl(request.target, url), UrlProblem::None);
    Upstream http{Protocol::Http, "127.0.0.1", 3128, "up", "pw", ""};
    EXPECT_EQ(forwardedHead(request, url, http), "POST http://origin.test:81/a?b HTTP/1.1\r\n"
                                                 "Host: origin.test:81\r\n"
                                                 "Transfer-Encoding: chunked\r\n"
                                                 "Accept: */*\r\n"
                                                 "Proxy-Authorization: Basic dXA6cHc=\r\n"
                                                 "Connection: close\r\n\r\n");
    Upstream socks{Protocol::Socks5, "127.0.0.1", 1080, "up", "pw", ""};
    EXPECT_EQ(forwardedHead(request, url, socks), "POST /a?b HTTP/1.1\r\n"
                                                  "Host: origin.test:81\r\n"
                                                  "Transfer-Encoding: chunked\r\n"
                                                  "Accept: */*\r\n"
                                                  "Connection: close\r\n\r\n");
    // HTTP/1.0 without Host gets one from the address.
    const JudgeRequest old = readRequest("GET http://origin.test/ HTTP/1.0\r\n\r\n");
    ASSERT_EQ(parseProbeUrl(old.target, url), UrlProblem::None);
    EXPECT_EQ(forwardedHead(old, url, socks),
              "GET / HTTP/1.0\r\nHost: origin.test\r\nConnection: close\r\n\r\n");
    EXPECT_FALSE(isRetryable(request));
    EXPECT_TRUE(isRetryable(old));
}

TEST(UpstreamListTest, ReadsPlainAndJsonLinesWithTheFilter) {
    const std::string text =
        "socks5://10.0.0.1:1080\r\n"
        "10.0.0.2:3128\n"
        "http://us%3Aer:p%40w@10.0.0.3:8080\n"
        "socks5h://[::1]:1080\n"
        "{\"entry\":\"socks5://10.0.0.4:1080\",\"status\":\"Success\",\"country\":\"DE\","
        "\"anonymity\":\"elite\",\"latency_ms\":120.5}\n"
        "{\"entry\":\"http://10.0.0.5:8080\",\"status\":\"Failed\",\"country\":\"DE\"}\n"
        "{\"entry\":\"http://10.0.0.6:8080\",\"status\":\"Success\",\"country\":\"FR\","
        "\"anonymity\":\"transparent\",\"latency_ms\":900}\n"
        "{not json\n"
        "\n";
    UpstreamListOptions options;
    std::vector<Upstream> all = upstreamsOfText(text, options);
    std::vector<std::string> labels;
    for (const Upstream& upstream : all)
        labels.push_back(upstream.label());
    EXPECT_EQ(labels, (std::vector<std::string>{"socks5://10.0.0.1:1080", "http://10.0.0.2:3128",
                                                "http://10.0.0.3:8080", "socks5://[::1]:1080",
                                                "socks5://10.0.0.4:1080", "http://10.0.0.6:8080"}));
    EXPECT_EQ(all[2].username, "us:er");
    EXPECT_EQ(all[2].password, "p@w");
    EXPECT_EQ(all[4].country, "DE");

    options.defaultProtocol = Protocol::Socks4;
    EXPECT_EQ(upstreamsOfText("10.0.0.2:1080\n", options).at(0).label(), "socks4://10.0.0.2:1080");

    // A condition on facts keeps only rows that have them and meet it.
    for (auto filter : {+[](RowFilter& f) { f.countries = {"DE"}; },
                        +[](RowFilter& f) { f.leastAnonymity = Anonymity::Anonymous; },
                        +[](RowFilter& f) { f.maxLatencyMicroseconds = 500000; }}) {
        UpstreamListOptions filtered;
        filter(filtered.filter);
        const auto kept = upstreamsOfText(text, filtered);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].label(), "socks5://10.0.0.4:1080");
    }
}

std::vector<Upstream> upstreams(std::initializer_list<const char*> countries) {
    std::vector<Upstream> list;
    std::uint16_t port = 1000;
    for (const char* country : countries)
        list.push_back(Upstream{Protocol::Http, "127.0.0.1", port++, "", "", country});
    return list;
}

// The ports (1000 + index) picked for count requests that each work.
std::vector<int> order(UpstreamPool& pool, int count, const PickRequest& request = {}) {
    std::vector<int> picked;
    for (int i = 0; i < count; ++i) {
        auto slot = pool.pick(request, {});
        picked.push_back(slot ? slot->upstream.port - 1000 : -1);
        if (slot)
            pool.succeeded(*slot);
    }
    return picked;
}

TEST(UpstreamPoolTest, RotatesByRequestByCountAndByCountry) {
    GatewayConfig config;
    UpstreamPool pool(config);
    EXPECT_EQ(order(pool, 2), (std::vector<int>{-1, -1}));
    pool.replace(upstreams({"DE", "FR", "DE"}));
    EXPECT_EQ(order(pool, 7), (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(order(pool, 4, {"DE", ""}), (std::vector<int>{2, 0, 2, 0}));
    EXPECT_EQ(order(pool, 2, {"US", ""}), (std::vector<int>{-1, -1}));

    config.rotation = RotationMode::Every;
    config.requestsPerUpstream = 3;
    UpstreamPool every(config);
    every.replace(upstreams({"", ""}));
    EXPECT_EQ(order(every, 7), (std::vector<int>{0, 0, 0, 1, 1, 1, 0}));
    // Without any country known, a country asked for picks from all.
    EXPECT_EQ(order(every, 2, {"DE", ""}), (std::vector<int>{0, 0}));
}

TEST(UpstreamPoolTest, RetriesPassOverWhatWasTried) {
    GatewayConfig config;
    UpstreamPool pool(config);
    pool.replace(upstreams({"", "", ""}));
    std::vector<UpstreamPool::Slot> tried;
    for (int i = 0; i < 3; ++i)
        tried.push_back(pool.pick({}, tried));
    EXPECT_EQ(tried[0]->upstream.port, 1000);
    EXPECT_EQ(tried[1]->upstream.port, 1001);
    EXPECT_EQ(tried[2]->upstream.port, 1002);
    EXPECT_EQ(pool.pick({}, tried), nullptr);

    // Once an upstream is known to work, a retry goes to it before the rest.
    pool.succeeded(*tried[2]);
    auto first = pool.pick({}, {});
    ASSERT_EQ(first->upstream.port, 1000);
    pool.failed(*first, {});
    EXPECT_EQ(pool.pick({}, {first})->upstream.port, 1002);
}

TEST(UpstreamPoolTest, SessionsStickUntilTheyExpireOrFail) {
    GatewayConfig config;
    config.rotation = RotationMode::Session;
    config.sessionTtl = std::chrono::milliseconds(50);
    UpstreamPool pool(config);
    pool.replace(upstreams({"", "", ""}));
    const PickRequest a{"", "a"};
    const PickRequest b{"", "b"};
    EXPECT_EQ(order(pool, 3, a), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(order(pool, 2, b), (std::vector<int>{1, 1}));
    // Without a session key it rotates.
    EXPECT_EQ(order(pool, 2), (std::vector<int>{2, 0}));
    // A failure ends the session: it moves on and sticks there.
    pool.failed(*pool.pick(a, {}), a);
    EXPECT_EQ(order(pool, 2, a), (std::vector<int>{1, 1}));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(order(pool, 2, a), (std::vector<int>{2, 2}));
}

TEST(UpstreamPoolTest, BenchesAfterFailuresInARowAndDoublesTheBench) {
    GatewayConfig config;
    config.maxErrors = 2;
    config.benchTime = std::chrono::milliseconds(40);
    UpstreamPool pool(config);
    pool.replace(upstreams({"", ""}));
    auto bad = pool.pick({}, {});
    ASSERT_EQ(bad->upstream.port, 1000);
    // A success between failures starts the count again.
    pool.failed(*bad, {});
    pool.succeeded(*bad);
    pool.failed(*bad, {});
    EXPECT_EQ(pool.available(), 2u);
    pool.failed(*bad, {});
    EXPECT_EQ(pool.available(), 1u);
    EXPECT_EQ(order(pool, 3), (std::vector<int>{1, 1, 1}));
    const auto firstBench = bad->benchedUntil;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pool.available(), 2u);
    // Back from the bench one failure benches it again, twice as long.
    const auto before = std::chrono::steady_clock::now();
    pool.failed(*bad, {});
    EXPECT_EQ(pool.available(), 1u);
    EXPECT_GE(bad->benchedUntil - before, std::chrono::milliseconds(80));
    EXPECT_GT(bad->benchedUntil, firstBench);

    const nlohmann::json status = pool.status();
    EXPECT_EQ(status["upstreams"][0]["state"], "benched");
    EXPECT_EQ(status["upstreams"][0]["failures"], 4);
    EXPECT_EQ(status["upstreams"][1]["state"], "up");
    EXPECT_EQ(status["totals"]["available"], 1);
}

TEST(UpstreamPoolTest, AReloadKeepsCountsAndDropsWhatLeft) {
    GatewayConfig config;
    UpstreamPool pool(config);
    pool.replace(upstreams({"", ""}));
    auto kept = pool.pick({}, {});
    kept->requests = 5;
    auto gone = pool.pick({}, {});
    gone->requests = 7;
    std::vector<Upstream> next = upstreams({""});
    next.push_back(Upstream{Protocol::Socks5, "127.0.0.1", 2000, "", "", ""});
    next.push_back(next.front()); // listed twice, kept once
    pool.replace(next);
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_TRUE(gone->removed);
    EXPECT_FALSE(kept->removed);
    const nlohmann::json status = pool.status();
    EXPECT_EQ(status["upstreams"][0]["requests"], 5);
    EXPECT_EQ(status["totals"]["requests"], 12);
}

} // namespace
} // namespace sievegate
