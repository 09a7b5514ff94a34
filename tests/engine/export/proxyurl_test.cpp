#include "engine/export/proxyurl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sievegate {
namespace {

struct UrlCase {
    Protocol protocol;
    ProxyFields fields;
    std::string url;
};

TEST(ProxyUrlTest, WritesWhatCurlTakes) {
    const std::vector<UrlCase> cases = {
        {Protocol::Http, {"192.0.2.1", "3128", "", ""}, "http://192.0.2.1:3128"},
        {Protocol::Socks4, {"192.0.2.1", "1080", "", ""}, "socks4://192.0.2.1:1080"},
        {Protocol::Socks4a, {"192.0.2.1", "1080", "", ""}, "socks4a://192.0.2.1:1080"},
        {Protocol::Socks5, {"proxy.test", "1080", "", ""}, "socks5h://proxy.test:1080"},
        // IPv6 addresses in brackets.
        {Protocol::Http, {"::1", "3128", "", ""}, "http://[::1]:3128"},
        {Protocol::Socks5,
         {"2001:db8::7", "1080", "u:v", "p:w"},
         "socks5h://u%3Av:p%3Aw@[2001:db8::7]:1080"},
        // Credentials: both written when either is set.
        {Protocol::Socks4, {"192.0.2.1", "1080", "user", ""}, "socks4://user:@192.0.2.1:1080"},
        {Protocol::Socks5, {"192.0.2.1", "1080", "", "pw"}, "socks5h://:pw@192.0.2.1:1080"},
        {Protocol::Http,
         {"192.0.2.1", "80", "A-z_0.9~", "@%/?#[] "},
         "http://A-z_0.9~:%40%25%2F%3F%23%5B%5D%20@192.0.2.1:80"},
        {Protocol::Http,
         {"192.0.2.1", "80", "!$&'()*+,;=", "\xC3\xA4\x01"},
         "http://%21%24%26%27%28%29%2A%2B%2C%3B%3D:%C3%A4%01@192.0.2.1:80"},
        // The port the probe connected to.
        {Protocol::Http, {"192.0.2.1", "", "", ""}, "http://192.0.2.1:8080"},
        {Protocol::Socks4, {"192.0.2.1", "", "", ""}, "socks4://192.0.2.1:1080"},
        {Protocol::Socks5, {"192.0.2.1", " $50", "", ""}, "socks5h://192.0.2.1:80"},
        {Protocol::Http, {"192.0.2.1", "70000", "", ""}, "http://192.0.2.1:4464"},
    };
    for (const UrlCase& c : cases) {
        std::string out;
        appendProxyUrl(out, c.protocol, c.fields);
        EXPECT_EQ(out, c.url) << c.url;
    }
}

} // namespace
} // namespace sievegate
