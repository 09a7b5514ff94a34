#pragma once

#include "tests/support/realservers/loopbackserver.h"

#include <string>
#include <string_view>

namespace sievegate::testsupport {

class TempFolder;
class TestCertificates;

// The pages the origin serves, by path. Texts are as they arrive in the body.
struct OriginPages {
    static constexpr std::string_view rootPath = "/";
    static constexpr std::string_view rootText =
        "<html><body><h1>Sievegate origin</h1><p>It works.</p></body></html>\n";
    static constexpr std::string_view emptyPath = "/empty.html";     // 200 with no body
    static constexpr std::string_view movedPath = "/moved";          // 301 to "/"
    static constexpr std::string_view missingPath = "/missing.html"; // 404
    // "/found/<path>" answers 302 with the relative Location "/<path>".
    static constexpr std::string_view foundPrefix = "/found";
    // On httpPort only: "/to-https/<path>" answers 302 with the same host's
    // "https://<host>:<httpsPort>/<path>".
    static constexpr std::string_view toHttpsPrefix = "/to-https";
    // "Привет, мир" in windows-1251, declared only by Content-Type's charset.
    static constexpr std::string_view cp1251Path = "/cp1251.html";
    static constexpr std::string_view cp1251Body = "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0";
    // The same bytes in an HTML page that declares them with <meta charset>.
    static constexpr std::string_view metaCharsetPath = "/meta-charset.html";
    // "Привет, мир" in KOI8-R, declared by <meta http-equiv="Content-Type">.
    static constexpr std::string_view metaHttpEquivPath = "/meta-koi8.html";
    // Bytes above 127 with no charset anywhere (served as text/plain).
    static constexpr std::string_view latin1Path = "/latin1.txt";
    static constexpr std::string_view latin1Body = "caf\xe9 \xa9 \xff";
    // rootText sent with chunked transfer coding (nginx's SSI drops the length).
    static constexpr std::string_view chunkedPath = "/chunked.html";
    // A page of bigSize bytes, many reads long: line n is "line n" padded with dots.
    static constexpr std::string_view bigPath = "/big.txt";
    static constexpr std::size_t bigSize = 300000;
    static std::string bigText();
    // A judge page in the CGI style: the client's address and the headers that
    // tell of proxies, each line empty after "=" when its header is absent.
    static constexpr std::string_view judgePath = "/judge";
    static constexpr std::string_view judgeTemplate =
        "REMOTE_ADDR = $remote_addr\\n"
        "HTTP_HOST = $http_host\\n"
        "HTTP_USER_AGENT = $http_user_agent\\n"
        "HTTP_VIA = $http_via\\n"
        "HTTP_X_FORWARDED_FOR = $http_x_forwarded_for\\n"
        "HTTP_FORWARDED = $http_forwarded\\n"
        "HTTP_X_REAL_IP = $http_x_real_ip\\n"
        "HTTP_PROXY_CONNECTION = $http_proxy_connection\\n";
    static std::string metaCharsetBody();
    static std::string metaHttpEquivBody();
};

// nginx as the origin of the test URLs, in one process (no master, no daemon):
// - httpPort: HTTP on 127.0.0.1, http6Port: HTTP on [::1];
// - httpsPort: HTTPS with the test CA's certificate for origin.test / 127.0.0.1;
// - otherNamePort: HTTPS with a certificate of the test CA for other.test;
// - selfSignedPort: HTTPS with a self-signed certificate for origin.test.
// Files a test writes under folder's "nginx/www" are served too.
class NginxOrigin : public LoopbackServer {
public:
    NginxOrigin(const TempFolder& folder, const TestCertificates& certificates);

    std::uint16_t httpPort() const { return ports()[0]; }
    std::uint16_t http6Port() const { return ports()[1]; }
    std::uint16_t httpsPort() const { return ports()[2]; }
    std::uint16_t otherNamePort() const { return ports()[3]; }
    std::uint16_t selfSignedPort() const { return ports()[4]; }
};

} // namespace sievegate::testsupport
