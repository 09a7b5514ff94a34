// The cases of ProbeThroughRealServers, in tables by what they exercise.
#include "tests/engine/probe/probe_realservers.h"

namespace sievegate::realserverprobe {
namespace {

// The page of the origin through every kind of proxy, for http and https.
INSTANTIATE_TEST_SUITE_P(
    Proxies, ProbeThroughRealServers,
    ::testing::Values(
        ProbeCase{"DirectHttp", Origin::Http, "/", "http", Proxy::None, "", "", root},
        ProbeCase{"DirectHttpIpv6", Origin::Http6, "/", "http", Proxy::None, "", "", root},
        ProbeCase{"DirectHttps", Origin::Https, "/", "http", Proxy::None, "", "", root},
        ProbeCase{"DirectHttpsByAddress", Origin::HttpsAddress, "/", "http", Proxy::None, "", "",
                  root},
        ProbeCase{"SquidHttp", Origin::Http, "/", "http", Proxy::Squid, "", "", root},
        ProbeCase{"SquidIgnoresUnaskedCredentials", Origin::Http, "/", "http", Proxy::Squid, user,
                  password, root},
        ProbeCase{"SquidHttpIpv6Origin", Origin::Http6, "/", "http", Proxy::Squid, "", "", root},
        ProbeCase{"SquidConnectHttps", Origin::Https, "/", "http", Proxy::Squid, "", "", root},
        ProbeCase{"TinyproxyHttp", Origin::Http, "/", "http", Proxy::Tinyproxy, "", "", root},
        ProbeCase{"TinyproxyConnectHttps", Origin::Https, "/", "http", Proxy::Tinyproxy, "", "",
                  root},
        ProbeCase{"DanteSocks4", Origin::Http, "/", "socks4", Proxy::Dante, "", "", root},
        ProbeCase{"DanteSocks4WithUserId", Origin::Http, "/", "socks4", Proxy::Dante, "someone", "",
                  root},
        ProbeCase{"DanteSocks5", Origin::Http, "/", "socks5", Proxy::Dante, "", "", root},
        ProbeCase{"DanteSocks5Https", Origin::Https, "/", "socks5", Proxy::Dante, "", "", root},
        ProbeCase{"DanteSocks4Https", Origin::Https, "/", "socks4", Proxy::Dante, "", "", root},
        // dante 1.4 reads a SOCKS 4A request as SOCKS 4 to 0.0.0.1 and refuses it.
        ProbeCase{"DanteHasNoSocks4a", Origin::Http, "/", "socks4a", Proxy::Dante, "", "",
                  failure("Request rejected or failed.")},
        ProbeCase{"MicrosocksSocks5", Origin::Http, "/", "socks5", Proxy::Microsocks, "", "", root},
        ProbeCase{"MicrosocksSocks5Ipv6Origin", Origin::Http6, "/", "socks5", Proxy::Microsocks, "",
                  "", root},
        ProbeCase{"MicrosocksSocks5Https", Origin::Https, "/", "socks5", Proxy::Microsocks, "", "",
                  root},
        ProbeCase{"ClosedProxyPort", Origin::Http, "/", "http", Proxy::ClosedPort, "", "",
                  failure("Socket Error # 10061\r\nConnection refused.")},
        ProbeCase{"ClosedSocksPort", Origin::Http, "/", "socks5", Proxy::ClosedPort, "", "",
                  failure("Socket Error # 10061\r\nConnection refused.")}),
    caseName);

// Proxy authentication: squid's Basic scheme and microsocks' RFC 1929 method.
INSTANTIATE_TEST_SUITE_P(
    Authentication, ProbeThroughRealServers,
    ::testing::Values(
        ProbeCase{"SquidRightCredentials", Origin::Http, "/", "http", Proxy::SquidAuth, user,
                  password, root},
        ProbeCase{"SquidNoCredentials", Origin::Http, "/", "http", Proxy::SquidAuth, "", "",
                  proxyAuthRequired},
        ProbeCase{"SquidWrongPassword", Origin::Http, "/", "http", Proxy::SquidAuth, user, "wrong",
                  proxyAuthRequired},
        ProbeCase{"SquidUserWithoutPassword", Origin::Http, "/", "http", Proxy::SquidAuth, user, "",
                  proxyAuthRequired},
        ProbeCase{"SquidConnectRightCredentials", Origin::Https, "/", "http", Proxy::SquidAuth,
                  user, password, root},
        ProbeCase{"SquidConnectNoCredentials", Origin::Https, "/", "http", Proxy::SquidAuth, "", "",
                  proxyAuthRequired},
        // Repeated three times with the same credentials, then the last 407.
        ProbeCase{"SquidConnectWrongPassword", Origin::Https, "/", "http", Proxy::SquidAuth, user,
                  "wrong", proxyAuthRequired},
        ProbeCase{"MicrosocksRightCredentials", Origin::Http, "/", "socks5", Proxy::MicrosocksAuth,
                  user, password, root},
        ProbeCase{"MicrosocksWrongPassword", Origin::Http, "/", "socks5", Proxy::MicrosocksAuth,
                  user, "wrong", failure("Authentication error to socks server.")},
        ProbeCase{"MicrosocksUnknownUser", Origin::Http, "/", "socks5", Proxy::MicrosocksAuth,
                  "nobody", password, failure("Authentication error to socks server.")},
        ProbeCase{"MicrosocksWantsCredentials", Origin::Http, "/", "socks5", Proxy::MicrosocksAuth,
                  "", "", failure("Invalid socks authentication method.")},
        ProbeCase{"MicrosocksWantsNoCredentials", Origin::Http, "/", "socks5", Proxy::Microsocks,
                  user, password, failure("Invalid socks authentication method.")}),
    caseName);

// Certificates that must fail the handshake, wherever the tunnel comes from.
INSTANTIATE_TEST_SUITE_P(
    Certificates, ProbeThroughRealServers,
    ::testing::Values(ProbeCase{"OtherNameDirect", Origin::HttpsOtherName, "/", "http", Proxy::None,
                                "", "", sslFailure, "certificate verify failed"},
                      ProbeCase{"SelfSignedDirect", Origin::HttpsSelfSigned, "/", "http",
                                Proxy::None, "", "", sslFailure, "certificate verify failed"},
                      ProbeCase{"OtherNameThroughSquid", Origin::HttpsOtherName, "/", "http",
                                Proxy::Squid, "", "", sslFailure, "certificate verify failed"},
                      ProbeCase{"SelfSignedThroughMicrosocks", Origin::HttpsSelfSigned, "/",
                                "socks5", Proxy::Microsocks, "", "", sslFailure,
                                "certificate verify failed"}),
    caseName);

// Status lines, empty and chunked bodies, large pages, as each path delivers them.
INSTANTIATE_TEST_SUITE_P(
    Responses, ProbeThroughRealServers,
    ::testing::Values(ProbeCase{"MovedDirect", Origin::Http, "/moved", "http", Proxy::None, "", "",
                                failure("HTTP/1.1 301 Moved Permanently")},
                      ProbeCase{"MovedThroughSquid", Origin::Http, "/moved", "http", Proxy::Squid,
                                "", "", failure("HTTP/1.1 301 Moved Permanently")},
                      ProbeCase{"MovedOverHttps", Origin::Https, "/moved", "http", Proxy::None, "",
                                "", failure("HTTP/1.1 301 Moved Permanently")},
                      ProbeCase{"MissingDirect", Origin::Http, "/missing.html", "http", Proxy::None,
                                "", "", failure("HTTP/1.1 404 Not Found")},
                      ProbeCase{"MissingThroughTinyproxy", Origin::Http, "/missing.html", "http",
                                Proxy::Tinyproxy, "", "", failure("HTTP/1.1 404 Not Found")},
                      ProbeCase{"MissingThroughDante", Origin::Http, "/missing.html", "socks5",
                                Proxy::Dante, "", "", failure("HTTP/1.1 404 Not Found")},
                      ProbeCase{"EmptyDirect", Origin::Http, "/empty.html", "http", Proxy::None, "",
                                "", page("")},
                      ProbeCase{"EmptyThroughSquid", Origin::Http, "/empty.html", "http",
                                Proxy::Squid, "", "", page("")},
                      ProbeCase{"EmptyOverHttpsThroughMicrosocks", Origin::Https, "/empty.html",
                                "socks5", Proxy::Microsocks, "", "", page("")},
                      ProbeCase{"ChunkedDirect", Origin::Http, "/chunked.html", "http", Proxy::None,
                                "", "", root},
                      ProbeCase{"ChunkedThroughSquid", Origin::Http, "/chunked.html", "http",
                                Proxy::Squid, "", "", root},
                      ProbeCase{"ChunkedThroughTinyproxy", Origin::Http, "/chunked.html", "http",
                                Proxy::Tinyproxy, "", "", root},
                      ProbeCase{"ChunkedOverHttps", Origin::Https, "/chunked.html", "socks5",
                                Proxy::Dante, "", "", root},
                      ProbeCase{"BigDirect", Origin::Http, "/big.txt", "http", Proxy::None, "", "",
                                page(OriginPages::bigText())},
                      ProbeCase{"BigOverHttpsThroughSquid", Origin::Https, "/big.txt", "http",
                                Proxy::Squid, "", "", page(OriginPages::bigText())}),
    caseName);

// Bodies decoded by the charset that the response declares, or byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Charsets, ProbeThroughRealServers,
    ::testing::Values(
        ProbeCase{"ContentTypeWindows1251", Origin::Http, "/cp1251.html", "http", Proxy::None, "",
                  "", page(hello)},
        ProbeCase{"ContentTypeWindows1251ThroughSquid", Origin::Http, "/cp1251.html", "http",
                  Proxy::Squid, "", "", page(hello)},
        ProbeCase{"MetaCharset", Origin::Http, "/meta-charset.html", "http", Proxy::None, "", "",
                  page("<html><head><meta charset=\"windows-1251\"><title>t</title></head><body>" +
                       hello + "</body></html>")},
        ProbeCase{"MetaHttpEquivKoi8", Origin::Http, "/meta-koi8.html", "socks5", Proxy::Microsocks,
                  "", "",
                  page("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                       "charset=koi8-r\"></head><body>" +
                       hello + "</body></html>")},
        ProbeCase{"NoCharsetIsLatin1", Origin::Http, "/latin1.txt", "http", Proxy::None, "", "",
                  page("caf\xc3\xa9 \xc2\xa9 \xc3\xbf")}),
    caseName);

// Names: resolved by the proxy for HTTP, SOCKS 5 and SOCKS 4A, locally for SOCKS 4
// and direct fetches.
INSTANTIATE_TEST_SUITE_P(
    Names, ProbeThroughRealServers,
    ::testing::Values(
        ProbeCase{"DirectByName", Origin::HttpName, "/", "http", Proxy::None, "", "", root},
        ProbeCase{"SquidByName", Origin::HttpName, "/", "http", Proxy::Squid, "", "", root},
        ProbeCase{"TinyproxyByName", Origin::HttpName, "/", "http", Proxy::Tinyproxy, "", "", root},
        ProbeCase{"DanteSocks5ByName", Origin::HttpName, "/", "socks5", Proxy::Dante, "", "", root},
        ProbeCase{"DanteSocks4ResolvesLocally", Origin::HttpName, "/", "socks4", Proxy::Dante, "",
                  "", root},
        ProbeCase{"MicrosocksByName", Origin::HttpName, "/", "socks5", Proxy::MicrosocksAuth, user,
                  password, root},
        ProbeCase{"DanteSocks4aByName", Origin::HttpName, "/", "socks4a", Proxy::Dante, "", "",
                  failure("Request rejected or failed.")},
        ProbeCase{"UnknownNameDirect", Origin::NoSuchHost, "/", "http", Proxy::None, "", "",
                  failure("Socket Error # 11001\r\nHost not found.")}),
    caseName);

} // namespace
} // namespace sievegate::realserverprobe
