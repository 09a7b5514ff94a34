#include "engine/list/proxyentry.h"
#include "engine/list/proxylist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sievegate {
namespace {

struct NormaliseCase {
    std::string line;
    std::vector<std::string> rows;
};

std::vector<std::string> fourRows(const std::string& httpTail, const std::string& socksTail) {
    return {"http://" + httpTail, "socks4://" + socksTail, "socks4a://" + socksTail,
            "socks5://" + socksTail};
}

TEST(ProxyEntryTest, NormalisesLinesIntoRows) {
    const std::vector<NormaliseCase> cases = {
        // The documented examples.
        {"192.0.2.7:3128", fourRows("192.0.2.7:3128", "192.0.2.7:3128")},
        {"192.0.2.7", fourRows("192.0.2.7:8080", "192.0.2.7:1080")},
        {"192.0.2.7:0", fourRows("192.0.2.7:0:8080", "192.0.2.7:0:1080")},
        {"SOCKS5://192.0.2.7:1080", {"socks5://192.0.2.7:1080"}},
        {"https://192.0.2.7:443", {"http://192.0.2.7:443"}},
        {"socks://192.0.2.7", {"socks5://192.0.2.7:1080"}},
        {"http://192.0.2.7", {"http://192.0.2.7:8080"}},
        {"socks4a://192.0.2.7:0", {"socks4a://192.0.2.7:0:1080"}},
        {"ftp://192.0.2.7:21", fourRows("192.0.2.7:21", "192.0.2.7:21")},
        {"socks5://192.0.2.7:1080:someone:secret", {"socks5://192.0.2.7:1080:someone:secret"}},
        {"192.0.2.7:1080:someone:secret", fourRows("192.0.2.7:1080", "192.0.2.7:1080")},
        {"", fourRows(":8080", ":1080")},
        // Blanks stay where they stood.
        {" 192.0.2.7:3128", fourRows(" 192.0.2.7:3128", " 192.0.2.7:3128")},
        {"192.0.2.7:3128 ", fourRows("192.0.2.7:3128 ", "192.0.2.7:3128 ")},
        {"192.0.2.7 ", fourRows("192.0.2.7 :8080", "192.0.2.7 :1080")},
        {"http://192.0.2.7:0 ", {"http://192.0.2.7:0 "}},
        // Only the scheme changes its letter case.
        {"SoCkS4A://Proxy.Example:0", {"socks4a://Proxy.Example:0:1080"}},
        // The default port goes behind any further fields.
        {"socks5://192.0.2.7:0:someone:secret", {"socks5://192.0.2.7:0:someone:secret:1080"}},
        {"192.0.2.7:0:someone", fourRows("192.0.2.7:0:someone:8080", "192.0.2.7:0:someone:1080")},
        // An empty port is not a missing one.
        {"http://192.0.2.7:", {"http://192.0.2.7:"}},
        {"socks4://192.0.2.7::someone", {"socks4://192.0.2.7::someone"}},
        {"192.0.2.7:", fourRows("192.0.2.7:", "192.0.2.7:")},
        // "://" at the very start is no scheme and stays in the text.
        // It splits into an empty host and the port "//192.0.2.7".
        {"://192.0.2.7", fourRows("://192.0.2.7", "://192.0.2.7")},
        // An unrecognised scheme is dropped together with its "://".
        {"gopher://192.0.2.7", fourRows("192.0.2.7:8080", "192.0.2.7:1080")},
        // Addresses as long as an entry holds in place (22 bytes), one byte
        // longer, and far longer.
        {"socks5://host-at-the-limit.ex:1", {"socks5://host-at-the-limit.ex:1"}},
        {"socks5://host-past-the-limit.e:1", {"socks5://host-past-the-limit.e:1"}},
        {"255.255.255.255:65535:a-user-name:a-password",
         fourRows("255.255.255.255:65535", "255.255.255.255:65535")},
        {"http://255.255.255.255:65535:a-user-name:a-password",
         {"http://255.255.255.255:65535:a-user-name:a-password"}},
        // A user name before the host is taken apart by colons like anything else.
        {"someone:secret@192.0.2.7:3128",
         fourRows("someone:secret@192.0.2.7", "someone:secret@192.0.2.7")},
    };
    for (const NormaliseCase& c : cases) {
        std::vector<ProxyEntry> entries;
        normaliseProxyLine(c.line, entries);
        std::vector<std::string> rows;
        for (const ProxyEntry& entry : entries) {
            rows.push_back(entry.caption());
            // Made once: the entry is what its caption, typed in again, reads as.
            EXPECT_EQ(entry, ProxyEntry::fromCaption(entry.caption())) << entry.caption();
        }
        EXPECT_EQ(rows, c.rows) << "line \"" << c.line << "\"";
    }
}

struct Parts {
    Protocol protocol;
    std::string host;
    std::string port;
    std::string username;
    std::string password;
};

struct SplitCase {
    std::string entry;
    std::string defaultProtocol;
    Parts parts;
};

// A caption typed in place: what the probe gets from it, and the caption it
// keeps showing, exactly as typed.
TEST(ProxyEntryTest, TypedCaptionsForTheProbe) {
    const std::vector<SplitCase> cases = {
        // The documented examples.
        {"socks5://192.0.2.7:1080", "http", {Protocol::Socks5, "192.0.2.7", "1080", "", ""}},
        {"socks5://192.0.2.7:1080:someone:secret",
         "http",
         {Protocol::Socks5, "192.0.2.7", "1080", "someone", "secret"}},
        {"http://:8080", "http", {Protocol::Http, "", "8080", "", ""}},
        {"192.0.2.7:3128", "http", {Protocol::Http, "192.0.2.7", "3128", "", ""}},
        {"https://192.0.2.7:443", "http", {Protocol::Http, "192.0.2.7", "443", "", ""}},
        // The default protocol applies without a recognised scheme only.
        {"192.0.2.7:3128", "socks4", {Protocol::Socks4, "192.0.2.7", "3128", "", ""}},
        {"ftp://192.0.2.7:21", "socks4a", {Protocol::Socks4a, "192.0.2.7", "21", "", ""}},
        {"SOCKS://192.0.2.7:1080", "http", {Protocol::Socks5, "192.0.2.7", "1080", "", ""}},
        {"socks4a://192.0.2.7:1080", "socks5", {Protocol::Socks4a, "192.0.2.7", "1080", "", ""}},
        // Text after the scheme without any ":" is the host, port "0".
        {"socks5://proxy.test", "http", {Protocol::Socks5, "proxy.test", "0", "", ""}},
        {"proxy.test", "http", {Protocol::Http, "proxy.test", "0", "", ""}},
        {"", "http", {Protocol::Http, "", "0", "", ""}},
        // A default protocol of any other name fetches without a proxy.
        {"192.0.2.7:3128", "https", {Protocol::Direct, "192.0.2.7", "3128", "", ""}},
        {"192.0.2.7:3128", "SOCKS5", {Protocol::Direct, "192.0.2.7", "3128", "", ""}},
        // Empty fields keep their place; a colon in a password cuts it short.
        {"http://192.0.2.7::someone", "http", {Protocol::Http, "192.0.2.7", "", "someone", ""}},
        {"http://192.0.2.7:", "http", {Protocol::Http, "192.0.2.7", "", "", ""}},
        {"socks5://192.0.2.7:1080:someone:sec:ret",
         "http",
         {Protocol::Socks5, "192.0.2.7", "1080", "someone", "sec"}},
        // "://" at the start is no scheme: it is split like any other text.
        {"://192.0.2.7:1080", "http", {Protocol::Http, "", "//192.0.2.7", "1080", ""}},
    };
    for (const SplitCase& c : cases) {
        const ProxyEntry entry = ProxyEntry::fromCaption(c.entry);
        const ProxyFields fields = entry.fields();
        SCOPED_TRACE("entry \"" + c.entry + "\"");
        EXPECT_EQ(entry.protocolOr(protocolNamed(c.defaultProtocol)), c.parts.protocol);
        EXPECT_EQ(fields.host, c.parts.host);
        EXPECT_EQ(fields.port, c.parts.port);
        EXPECT_EQ(fields.username, c.parts.username);
        EXPECT_EQ(fields.password, c.parts.password);
        EXPECT_EQ(entry.caption(), c.entry);
    }
}

TEST(ProxyEntryTest, SchemeAndAddressOfAText) {
    EXPECT_EQ(proxyScheme("SOCKS5://h:1"), "socks5");
    EXPECT_EQ(proxyScheme("Ünï://h"), "Ünï"); // only ASCII letters change case
    EXPECT_EQ(proxyScheme("://h"), "");
    EXPECT_EQ(proxyScheme("h:1"), "");
    EXPECT_EQ(proxyAddress("a://b://c"), "b://c");
    EXPECT_EQ(proxyAddress("h:1"), "h:1");
    EXPECT_EQ(proxyAddress("://h"), "h");
}

TEST(ProxyEntryTest, AppendLineAppendsNotCheckedRowsEveryTime) {
    ProxyList list;
    EXPECT_EQ(list.appendLine("192.0.2.7:3128"), 4u);
    EXPECT_EQ(list.appendLine("socks5://192.0.2.7:1080"), 1u);
    EXPECT_EQ(list.appendLine("192.0.2.7:3128"), 4u); // duplicates are kept
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list.at(4).entry.caption(), "socks5://192.0.2.7:1080");
    EXPECT_EQ(list.at(5).entry.caption(), "http://192.0.2.7:3128");
    for (const ProxyRow& row : list.rows()) {
        EXPECT_EQ(row.status, RowStatus::NotChecked);
        EXPECT_EQ(list.errorText(row), "");
    }
    EXPECT_STREQ(statusText(RowStatus::NotChecked), "Not Checked");
}

} // namespace
} // namespace sievegate
