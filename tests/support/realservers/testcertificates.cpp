/*
 * Runs the openssl command several times to make a certificate authority, two certificates it
 * issues and one that is self-signed. The constructor writes the configuration, fixes the file
 * names of the four pairs and then works through small lambdas that each build one command line.
 * Every command goes through step, which turns a failure into an exception carrying the log. The
 * authority has to exist before anything is issued, since its key signs the other requests.
 */
#include "tests/support/realservers/testcertificates.h"

#include "tests/support/realservers/childprocess.h"
#include "tests/support/realservers/tempfolder.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace sievegate::testsupport {

namespace {

// Our own openssl configuration, so that the system's defaults add nothing.
const char* const opensslConfig = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[origin_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:origin.test,IP:127.0.0.1
[other_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:other.test
)";

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TestCertificates::TestCertificates(const TempFolder& folder) {
    const std::filesystem::path dir = folder.path() / "tls";
    // Writing this file also creates the tls folder, which the openssl commands below need for
    // their output.
    const std::filesystem::path config = folder.write("tls/openssl.cnf", opensslConfig);
    const std::filesystem::path log = dir / "openssl.log";
    const std::string openssl = findProgram("openssl").string();
    if (openssl.empty())
        throw std::runtime_error("the openssl command is not installed");
    // Only names the files: "ca" gives ca.pem and ca.key, which exist once the matching command
    // has run.
    auto pairIn = [&](const std::string& name) {
        return Pair{dir / (name + ".pem"), dir / (name + ".key")};
    };
    m_ca = pairIn("ca");
    m_origin = pairIn("origin");
    m_otherName = pairIn("othername");
    m_selfSigned = pairIn("selfsigned");

    // -nodes leaves the private key unencrypted, so neither openssl nor a server that loads it
    // asks for a passphrase.
    const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt",
                                             "ec_paramgen_curve:prime256v1", "-nodes"};
    auto step = [&](std::vector<std::string> args) {
        args.insert(args.begin(), openssl);
        if (ChildProcess::run(args, log) != 0)
            throw std::runtime_error("openssl failed:\n" + readAll(log));
    };
    // Makes key and certificate in one command. The extensions section decides the kind: ca_ext
    // gives an authority, origin_ext a server certificate. The subject given here replaces the
    // configuration's "CN = unused".
    auto selfSignedRequest = [&](const Pair& pair, const std::string& subject,
                                 const std::string& extensions) {
        std::vector<std::string> args = {"req",         "-x509",
                                         "-config",     config.string(),
                                         "-extensions", extensions,
                                         "-days",       "3",
                                         "-subj",       subject,
                                         "-keyout",     pair.key.string(),
                                         "-out",        pair.certificate.string()};
        // Position 2 is just after "req" and "-x509", so the key options go between two complete
        // options and split no option from its value.
        args.insert(args.begin() + 2, newKey.begin(), newKey.end());
        step(args);
    };
    // Takes two commands: the first makes a key and a signing request, the second signs the
    // request with the CA's key. The extensions are given to the second, as they belong to the
    // certificate being signed. Both certificates use the same request.csr, which works because
    // the calls run one after the other.
    auto issued = [&](const Pair& pair, const std::string& subject, const std::string& extensions,
                      const std::string& serial) {
        const std::string request = (dir / "request.csr").string();
        std::vector<std::string> args = {"req",   "-new",  "-config", config.string(),
                                         "-subj", subject, "-keyout", pair.key.string(),
                                         "-out",  request};
        args.insert(args.begin() + 2, newKey.begin(), newKey.end());
        step(args);
        // The serial is set by hand, so the certificates issued by this CA must each be given a
        // different one.
        step({"x509", "-req", "-in", request, "-CA", m_ca.certificate.string(), "-CAkey",
              m_ca.key.string(), "-set_serial", serial, "-days", "3", "-extfile", config.string(),
              "-extensions", extensions, "-out", pair.certificate.string()});
    };

    selfSignedRequest(m_ca, "/CN=Sievegate Test CA", "ca_ext");
    issued(m_origin, "/CN=origin.test", "origin_ext", "2");
    issued(m_otherName, "/CN=other.test", "other_ext", "3");
    // Same subject and extensions as the origin certificate, so a client that rejects it does so
    // over the signer and not the name.
    selfSignedRequest(m_selfSigned, "/CN=origin.test", "origin_ext");
}

} // namespace sievegate::testsupport
