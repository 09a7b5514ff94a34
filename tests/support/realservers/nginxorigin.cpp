/*
 * Builds the pages of the test origin and runs nginx over them. The constructor writes the page
 * files, puts the rules that all server blocks share into one string, and lets launch() pick five
 * ports. The callback then writes nginx.conf with one plain HTTP block and three HTTPS blocks that
 * differ in port and certificate. Page texts come from OriginPages, so a test can compare what it
 * received with the same source.
 */
#include "tests/support/realservers/nginxorigin.h"

#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realservers/testcertificates.h"

#include <stdexcept>

namespace sievegate::testsupport {

std::string OriginPages::bigText() {
    std::string text;
    text.reserve(bigSize);
    for (int n = 0; text.size() < bigSize; ++n) {
        std::string line = "line " + std::to_string(n) + " ";
        // Pads with dots to 63 characters; the highest number has four digits, so nothing is cut
        // off here.
        line.resize(63, '.');
        text += line + "\n";
    }
    text.resize(bigSize);
    return text;
}

// The markup around the body is plain ASCII, so the charset declaration can be read before the
// charset is known.
std::string OriginPages::metaCharsetBody() {
    return "<html><head><meta charset=\"windows-1251\"><title>t</title></head><body>" +
           std::string(cp1251Body) + "</body></html>";
}

std::string OriginPages::metaHttpEquivBody() {
    // A hex escape in a literal takes in every hex digit that follows, so a letter from a to f
    // right after one would change the byte; here another escape, a comma or "<" ends each.
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
           "charset=koi8-r\"></head><body>\xf0\xd2\xc9\xd7\xc5\xd4, \xcd\xc9\xd2</body></html>";
}

namespace {

// One HTTPS server block on 127.0.0.1. The protocol list also names TLS 1.0 and 1.1, which work as
// far as nginx's TLS library allows them.
std::string sslServer(std::uint16_t port, const TestCertificates::Pair& pair,
                      const std::string& locations) {
    return "  server {\n"
           "    listen 127.0.0.1:" +
           std::to_string(port) +
           " ssl;\n"
           "    ssl_certificate " +
           pair.certificate.string() +
           ";\n"
           "    ssl_certificate_key " +
           pair.key.string() +
           ";\n"
           "    ssl_protocols TLSv1 TLSv1.1 TLSv1.2 TLSv1.3;\n" +
           locations + "  }\n";
}

} // namespace

NginxOrigin::NginxOrigin(const TempFolder& folder, const TestCertificates& certificates) {
    const std::filesystem::path dir = folder.path() / "nginx";
    const std::filesystem::path www = dir / "www";
    folder.write("nginx/www/index.html", std::string(OriginPages::rootText));
    folder.write("nginx/www/empty.html", "");
    folder.write("nginx/www/cp1251.html", std::string(OriginPages::cp1251Body));
    folder.write("nginx/www/meta-charset.html", OriginPages::metaCharsetBody());
    folder.write("nginx/www/meta-koi8.html", OriginPages::metaHttpEquivBody());
    folder.write("nginx/www/latin1.txt", std::string(OriginPages::latin1Body));
    // Same bytes as index.html; the ssi rule for this path is what changes the way they are sent.
    folder.write("nginx/www/chunked.html", std::string(OriginPages::rootText));
    folder.write("nginx/www/big.txt", OriginPages::bigText());
    const std::filesystem::path output = dir / "nginx.log";
    const std::string nginx = findProgram("nginx").string();
    // Checked before launch(), where an empty program path would show only as a child that exits
    // at once, five times over.
    if (nginx.empty())
        throw std::runtime_error("nginx is not installed");

    // A request for /found/moved is answered with Location "/moved"; absolute_redirect off keeps
    // it relative, while nginx expands the "/" of the /moved rule to a full URL. The judge text
    // holds a backslash and an n for each line end, which nginx turns into a newline inside the
    // quotes, and a variable for an absent header yields nothing.
    const std::string locations = "    root " + www.string() +
                                  ";\n"
                                  "    location = /moved { return 301 /; }\n"
                                  "    location /found/ { absolute_redirect off; "
                                  "rewrite ^/found(/.*)$ $1 redirect; }\n"
                                  "    location = /cp1251.html { charset windows-1251; }\n"
                                  "    location = /chunked.html { ssi on; }\n"
                                  "    location = /judge { default_type text/plain; return 200 \"" +
                                  std::string(OriginPages::judgeTemplate) + "\"; }\n";

    // The order here is what httpPort() to selfSignedPort() and p[0] to p[4] rely on; the second
    // entry is the IPv6 one. launch() waits until nginx listens on all five.
    launch("nginx", {{false}, {true}, {false}, {false}, {false}}, output,
           [&](const std::vector<std::uint16_t>& p) {
               // Prefix of the server and parent of its pid file and temporary folders, so nginx
               // doesn't use its built-in paths, which an ordinary user may be unable to write.
               const std::string d = dir.string();
               const std::string config = "daemon off;\n"
                                          "master_process off;\n"
                                          "worker_processes 1;\n"
                                          "pid " +
                                          d +
                                          "/nginx.pid;\n"
                                          "error_log " +
                                          output.string() +
                                          " warn;\n"
                                          "events { worker_connections 1024; }\n"
                                          "http {\n"
                                          "  access_log off;\n"
                                          "  client_body_temp_path " +
                                          d +
                                          "/body;\n"
                                          "  proxy_temp_path " +
                                          d +
                                          "/proxy;\n"
                                          "  fastcgi_temp_path " +
                                          d +
                                          "/fastcgi;\n"
                                          "  uwsgi_temp_path " +
                                          d +
                                          "/uwsgi;\n"
                                          "  scgi_temp_path " +
                                          d +
                                          "/scgi;\n"
                                          "  types { text/html html; text/plain txt; }\n"
                                          "  default_type application/octet-stream;\n"
                                          "  server_tokens off;\n"
                                          "  server {\n"
                                          "    listen 127.0.0.1:" +
                                          std::to_string(p[0]) +
                                          ";\n"
                                          "    listen [::1]:" +
                                          std::to_string(p[1]) + ";\n" + locations +
                                          "    location /to-https/ { rewrite ^/to-https(/.*)$ "
                                          "https://$host:" +
                                          std::to_string(p[2]) + "$1 redirect; }\n" + "  }\n" +
                                          sslServer(p[2], certificates.origin(), locations) +
                                          sslServer(p[3], certificates.otherName(), locations) +
                                          sslServer(p[4], certificates.selfSigned(), locations) +
                                          "}\n";
               const std::string file = folder.write("nginx/nginx.conf", config).string();
               // -e names the log for the time before the configuration is read, so early errors
               // land in the file that launch() quotes on failure.
               return std::vector<std::string>{nginx, "-p", d, "-c", file, "-e", output.string()};
           });
}

} // namespace sievegate::testsupport
