// Lists fetched from real nginx on loopback, and from scripted peers for the
// failures nginx can't be made to produce.
#include "engine/fetch/fetchcancel.h"
#include "engine/fetch/listfetch.h"
#include "engine/list/listfiles.h"
#include "engine/list/proxylist.h"
#include "engine/maker/requestthread.h"
#include "tests/support/realservers/nginxorigin.h"
#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realservers/testcertificates.h"
#include "tests/support/realserversuite.h"
#include "tests/support/scriptedpeer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace sievegate {
namespace {

using namespace testsupport;

using Progress = std::pair<std::uint64_t, std::optional<std::uint64_t>>;

// The outcome of one fetch together with each progress report in the order it came, so that tests
// can check both.
struct Fetched {
    ListFetchResult result;
    std::vector<Progress> progress;
};

// Waits long enough for a busy machine; tests that are about a limit lower it themselves.
ListFetchLimits roomyLimits() {
    ListFetchLimits limits;
    limits.connectTimeoutMs = 10000;
    limits.readTimeoutMs = 10000;
    return limits;
}

// Runs a fetch to its end and returns only then, so the callback's reference to the local result
// stays valid throughout.
Fetched fetch(const std::string& address, ListFetchLimits limits = roomyLimits()) {
    Fetched fetched;
    fetched.result = runToEnd(fetchListText(
        address, limits,
        [&](std::uint64_t received, std::optional<std::uint64_t> total) {
            fetched.progress.emplace_back(received, total);
        },
        nullptr));
    return fetched;
}

// The saved form of the rows a text becomes.
std::string rowsOf(std::string text) {
    ProxyList list;
    appendListText(list, std::move(text));
    return savedListText(list);
}

// ASCII text as UTF-16 with its byte-order mark.
std::string utf16(std::string_view text, bool bigEndian) {
    // The byte-order mark comes first and tells the reader which byte of each pair is the high
    // one.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) {
        // ASCII fits in the low byte and the high byte is zero: '1' (0x31) becomes 00 31 in
        // big-endian order and 31 00 in little-endian order.
        bytes += bigEndian ? '\0' : c;
        bytes += bigEndian ? c : '\0';
    }
    return bytes;
}

struct ListFetchServers {
    static std::vector<std::string> programs() { return {"nginx"}; }
    // Runs after the members are built, so the authority's certificate file is known by then. It
    // must come before the first https fetch, as a later change of the variable would have no
    // effect.
    ListFetchServers() {
        // Read once, when the first https fetch sets TLS up.
        ::setenv("SSL_CERT_FILE", certificates.caFile().c_str(), 1);
    }
    // The order of the members matters: the certificates need the folder, and nginx needs both.
    // They are built from top to bottom and destroyed in reverse.
    TempFolder folder{"sievegate-fetch-test"};
    TestCertificates certificates{folder};
    NginxOrigin origin{folder, certificates};
};

class ListFetchTest : public RealServerSuite<ListFetchServers> {
protected:
    static std::string http(std::string_view path) {
        return "http://127.0.0.1:" + std::to_string(sServers->origin.httpPort()) +
               std::string(path);
    }
    static std::string https(std::uint16_t port, std::string_view path) {
        return "https://origin.test:" + std::to_string(port) + std::string(path);
    }
    // A file nginx serves at "/" + name; returns its path on disk.
    static std::string serve(const std::string& name, const std::string& bytes) {
        return sServers->folder.write("nginx/www/" + name, bytes).string();
    }
};

// Serves each file through nginx and also loads it from disk; both ways must lead to the same
// rows. The cases cover the encodings a list may come in.
TEST_F(ListFetchTest, AListBecomesTheRowsItsFileWouldBecome) {
    const struct {
        const char* name;
        std::string bytes;
        std::string text; // as decoded
    } cases[] = {
        {"utf8.txt", "192.0.2.1:8080\r\nsocks5://192.0.2.2:1080\n",
         "192.0.2.1:8080\r\nsocks5://192.0.2.2:1080\n"},
        {"utf8-bom.txt", "\xEF\xBB\xBFsocks4://192.0.2.3:1080\n", "socks4://192.0.2.3:1080\n"},
        {"utf16le.txt", utf16("192.0.2.4:3128\r\nhttp://192.0.2.5:80\r\n", false),
         "192.0.2.4:3128\r\nhttp://192.0.2.5:80\r\n"},
        {"utf16be.txt", utf16("socks5://192.0.2.6:1080", true), "socks5://192.0.2.6:1080"},
        // Not UTF-8: the ANSI code page, as for a file.
        {"ansi.txt", "socks5://h\xF4te:1\n", "socks5://h\xC3\xB4te:1\n"},
        {"empty.txt", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = serve(c.name, c.bytes);
        const Fetched fetched = fetch(http("/" + std::string(c.name)));
        ASSERT_TRUE(fetched.result.ok) << fetched.result.error;
        EXPECT_EQ(fetched.result.error, "");
        EXPECT_EQ(fetched.result.text, c.text);
        // The file's rows are the measure here, so a change in decoding that affects only one of
        // the two ways shows up.
        ProxyList fromFile;
        loadListFile(fromFile, file);
        EXPECT_EQ(rowsOf(fetched.result.text), savedListText(fromFile));
    }
    // Ties the comparison to a known result: UTF-16 with CRLF gives the same rows as plain text
    // with LF, so the two ways can't merely agree on something wrong.
    EXPECT_EQ(rowsOf(fetch(http("/utf16le.txt")).result.text),
              rowsOf("192.0.2.4:3128\nhttp://192.0.2.5:80\n"));
}

TEST_F(ListFetchTest, ProgressCountsTheBodyUpToItsLengthWhenTheServerGivesOne) {
    const Fetched big = fetch(http(OriginPages::bigPath));
    ASSERT_TRUE(big.result.ok) << big.result.error;
    EXPECT_EQ(big.result.text, OriginPages::bigText());
    ASSERT_GE(big.progress.size(), 3u); // the start, then several reads
    // The first report comes before any of the body, with the total already known from the
    // response's length.
    EXPECT_EQ(big.progress.front(), Progress(0, OriginPages::bigSize));
    EXPECT_EQ(big.progress.back(), Progress(OriginPages::bigSize, OriginPages::bigSize));
    // The count may repeat but must not go back.
    for (std::size_t i = 1; i < big.progress.size(); ++i)
        EXPECT_LE(big.progress[i - 1].first, big.progress[i].first);

    // Chunks: no length to count towards.
    const Fetched chunked = fetch(http(OriginPages::chunkedPath));
    ASSERT_TRUE(chunked.result.ok) << chunked.result.error;
    EXPECT_EQ(chunked.result.text, OriginPages::rootText);
    // The count still reaches the size of the body; only the total is missing.
    EXPECT_EQ(chunked.progress.back(), Progress(OriginPages::rootText.size(), std::nullopt));
}

// Each copy of a prefix in the path stands for one more redirect. Five in a row are followed and
// the sixth ends the fetch with an error. A redirect may change from http to https, and the error
// of the final page is passed on, as the 404 shows.
TEST_F(ListFetchTest, FollowsUpToFiveRedirectsRelativeAndToHttps) {
    serve("moved-list.txt", "192.0.2.7:8080\n");
    const std::string found(OriginPages::foundPrefix);
    // Made a std::string so that it can be joined with others by +.
    std::string fivefold;
    for (int i = 0; i < 5; ++i)
        fivefold += found;
    const std::string toHttps(OriginPages::toHttpsPrefix);
    const struct {
        std::string address;
        const char* error; // empty: the list arrives
    } cases[] = {
        {http(found + "/moved-list.txt"), ""},
        {http(fivefold + "/moved-list.txt"), ""},
        {http(found + fivefold + "/moved-list.txt"), "Too many redirects."},
        {http(toHttps + "/moved-list.txt"), ""},
        {http(toHttps + found + "/moved-list.txt"), ""},
        {https(sServers->origin.httpsPort(), found + "/moved-list.txt"), ""},
        {http(found + "/missing.html"), "HTTP 404 Not Found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Fetched fetched = fetch(c.address);
        EXPECT_EQ(fetched.result.error, c.error);
        // An empty expected error means success, so ok and error must always agree.
        EXPECT_EQ(fetched.result.ok, *c.error == '\0');
        // A failed fetch must leave no text behind, not even part of a page.
        EXPECT_EQ(fetched.result.text, fetched.result.ok ? "192.0.2.7:8080\n" : "");
    }
}

// Each refusal must come with the exact sentence shown to the user. Some cases fail on the address
// alone, before any connection is needed: a scheme other than http and https, a missing scheme or
// host, or port 70000, which is above 65535.
TEST_F(ListFetchTest, RefusesWhatIsNotAListWithATextForTheUser) {
    const auto port = std::to_string(sServers->origin.httpPort());
    ListFetchLimits small = roomyLimits();
    small.sizeCap = 1000;
    ListFetchLimits exact = roomyLimits();
    // A list of exactly the permitted size still arrives; the cap refuses only what is larger.
    exact.sizeCap = OriginPages::bigSize;
    ListFetchLimits tiny = roomyLimits();
    // For the chunked page, which announces no length, so the cap has to take effect while the
    // body is being read.
    tiny.sizeCap = 10;
    const struct {
        std::string address;
        ListFetchLimits limits;
        const char* error; // empty: the list arrives
    } cases[] = {
        {http(OriginPages::missingPath), roomyLimits(), "HTTP 404 Not Found"},
        // Over the cap by its length before any of it is read, or by its chunks.
        {http(OriginPages::bigPath), small, "The list is larger than 1000 bytes."},
        {http(OriginPages::bigPath), exact, ""},
        {http(OriginPages::chunkedPath), tiny, "The list is larger than 10 bytes."},
        {"ftp://127.0.0.1:" + port + "/list.txt", roomyLimits(),
         "Only http and https addresses can be loaded."},
        {"file:///etc/hostname", roomyLimits(), "Only http and https addresses can be loaded."},
        {"127.0.0.1:" + port + "/big.txt", roomyLimits(),
         "Only http and https addresses can be loaded."},
        {"http:///list.txt", roomyLimits(), "The address has no host."},
        {"http://127.0.0.1:70000/list.txt", roomyLimits(), "The address has an invalid port."},
        {"http://no-such-host.test/list.txt", roomyLimits(), "Host not found: no-such-host.test"},
        // The certificates: one the test authority made for this name, one for
        // another name, one that no authority signed.
        {https(sServers->origin.httpsPort(), OriginPages::bigPath), roomyLimits(), ""},
        {https(sServers->origin.otherNamePort(), OriginPages::bigPath), roomyLimits(),
         "The server's certificate is not trusted: hostname mismatch."},
        {https(sServers->origin.selfSignedPort(), OriginPages::bigPath), roomyLimits(),
         "The server's certificate is not trusted: self-signed certificate."},
        // Plain HTTP to the TLS port: nginx answers 400 in plain text.
        {"http://127.0.0.1:" + std::to_string(sServers->origin.httpsPort()) + "/big.txt",
         roomyLimits(), "HTTP 400 Bad Request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Fetched fetched = fetch(c.address, c.limits);
        EXPECT_EQ(fetched.result.error, c.error);
        EXPECT_EQ(fetched.result.ok, *c.error == '\0');
        if (fetched.result.ok) {
            EXPECT_EQ(fetched.result.text, OriginPages::bigText());
        }
    }
    // The default cap is given in MB, while the 1000 and 10 above are given in bytes: the message
    // picks the unit to suit the number.
    EXPECT_EQ(listTooLargeMessage(defaultListSizeCap), "The list is larger than 64 MB.");
}

// Answers with response, then closes.
ScriptedPeer::Script answerAndClose(std::string response) {
    return [response = std::move(response)](PeerConnection& peer) {
        // Reads the whole request first. Closing with unread data can reset the connection, and
        // the client might then lose the answer.
        peer.readUntil("\r\n\r\n");
        peer.send(response);
        peer.close();
    };
}

// Each case gives a scripted peer one way to fail and expects the matching sentence. The last case
// is a success, to set it apart from a body cut short: without a Content-Length the close is the
// regular end of the body, whereas 13 bytes of a promised 100 are an error.
TEST(ListFetchScriptedTest, EndsEveryWayAServerFailsWithATextForTheUser) {
    // A short wait for each read, so that a silent peer fails quickly.
    ListFetchLimits quick = roomyLimits();
    quick.readTimeoutMs = 200;
    // Sets only the limit on the whole fetch. The trickling peer needs it: a byte every 20 ms
    // would keep satisfying a wait limit for single reads, so only the total of 1 second can end
    // that fetch.
    ListFetchLimits totalOnly;
    totalOnly.total = std::chrono::milliseconds(1000);
    const struct {
        const char* name;
        ScriptedPeer::Script script;
        ListFetchLimits limits;
        const char* error; // empty: the list arrives
    } cases[] = {
        {"never answers", scripts::neverAnswer(), quick, "The server did not answer in time."},
        {"never answers, no wait limit", scripts::neverAnswer(), totalOnly,
         "The list did not arrive within 1 second."},
        {"trickles",
         scripts::trickleAfter("HTTP/1.1 200 OK\r\n\r\n", 'x', std::chrono::milliseconds(20)),
         totalOnly, "The list did not arrive within 1 second."},
        {"closes at once", scripts::closeAtOnce(), quick,
         "The server closed the connection without an answer."},
        {"closes in the body",
         answerAndClose("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n192.0.2.1:80\n"), quick,
         "The server closed the connection before the list was complete."},
        {"not HTTP", answerAndClose("SSH-2.0-OpenSSH_9.2\r\n\r\n"), quick,
         "The server's answer is not valid HTTP."},
        {"redirect without Location",
         answerAndClose("HTTP/1.1 307 Temporary Redirect\r\nContent-Length: 0\r\n\r\n"), quick,
         "The server's redirect (HTTP 307) gives no address."},
        {"status without reason", answerAndClose("HTTP/1.1 503 \r\nContent-Length: 0\r\n\r\n"),
         quick, "HTTP 503 Service Unavailable"},
        {"body up to the close", answerAndClose("HTTP/1.1 200 OK\r\n\r\n192.0.2.1:80\n"), quick,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each case, with its own port, so no connection is left over from the case
        // before.
        ScriptedPeer peer(c.script);
        const Fetched fetched = fetch("http://127.0.0.1:" + peer.portText() + "/list", c.limits);
        EXPECT_EQ(fetched.result.error, c.error);
        EXPECT_EQ(fetched.result.ok, *c.error == '\0');
    }

    // Nobody listens: the connection is refused at once.
    std::uint16_t closedPort = 0;
    {
        // Takes a port that was free and gives it up again at the end of the block, so that
        // nothing listens on it when the fetch below connects.
        ScriptedPeer gone(scripts::closeAtOnce());
        closedPort = gone.port();
    }
    EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(closedPort) + "/").result.error,
              "Connection refused.");
}

// Starts a fetch on another thread, cancels it while it waits for an answer and expects it to end
// with "Cancelled.". With a total limit of an hour, only the cancel can end it in time.
TEST(ListFetchScriptedTest, ACancelEndsTheWaitUnderWay) {
    // Set once the peer has read the request. A promise can be set only once, so this script is
    // good for a single connection, which the count at the end confirms.
    std::promise<void> asked;
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.readUntil("\r\n\r\n");
        asked.set_value();
        connection.drain();
    });
    // Shared, since the fetch on the other thread holds it as well and the test uses it again for
    // the second fetch.
    auto cancel = std::make_shared<FetchCancel>();
    std::promise<ListFetchResult> ended;
    ListFetchLimits unlimited; // no wait limit, a total far away
    unlimited.total = std::chrono::hours(1);
    runOnOwnThread(
        [&, cancel] {
            // Uses peer and unlimited by reference from the other thread. That holds because the
            // test waits for the result before either goes out of scope.
            return fetchListText("http://127.0.0.1:" + peer.portText() + "/", unlimited, {},
                                 cancel);
        },
        [&](std::exception_ptr, ListFetchResult result) { ended.set_value(std::move(result)); });
    // Without this wait the cancel could come before the request was sent, and the test would not
    // show that a wait under way is ended.
    asked.get_future().wait();
    cancel->cancel();
    // Blocks until the fetch has reported its end, so a cancel that had no effect would leave the
    // test hanging here until the total ran out.
    const ListFetchResult result = ended.get_future().get();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Cancelled.");

    // Cancelled before it starts: no request goes out.
    const ListFetchResult early =
        runToEnd(fetchListText("http://127.0.0.1:" + peer.portText() + "/", unlimited, {}, cancel));
    // The same cancel object is used again: once cancelled it stays so, and a later fetch given it
    // ends at once.
    EXPECT_EQ(early.error, "Cancelled.");
    // The one connection is that of the first fetch; the second never reached the peer.
    EXPECT_EQ(peer.connections(), 1u);
}

} // namespace
} // namespace sievegate
