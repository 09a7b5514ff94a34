#pragma once

#include <filesystem>

namespace sievegate::testsupport {

class TempFolder;

// A throw-away certificate authority and the server certificates the HTTPS
// origins use, made with the openssl command in a folder of the fixture:
// - origin: issued by the test CA for "origin.test" and 127.0.0.1;
// - otherName: issued by the test CA, but for "other.test" only;
// - selfSigned: for "origin.test" and 127.0.0.1, signed by its own key.
// Keys are P-256, which is quick to make and fits every TLS version offered.
class TestCertificates {
public:
    struct Pair {
        std::filesystem::path certificate;
        std::filesystem::path key;
    };

    // Throws std::runtime_error, with openssl's output, when a step fails.
    explicit TestCertificates(const TempFolder& folder);

    const std::filesystem::path& caFile() const { return m_ca.certificate; }
    const Pair& origin() const { return m_origin; }
    const Pair& otherName() const { return m_otherName; }
    const Pair& selfSigned() const { return m_selfSigned; }

private:
    Pair m_ca, m_origin, m_otherName, m_selfSigned;
};

} // namespace sievegate::testsupport
