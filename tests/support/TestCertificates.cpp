/*
 * Makes keys and certificates by running openssl and hands out the paths of the resulting files.
 * The constructor creates the directory and the self-signed root first, because issue signs with
 * the root's key. Each certificate gets its own new key, and its files are named after the name
 * the test gives, so using a name again overwrites the earlier files. A failed command throws with
 * openssl's output in the message.
 */
#include "tests/support/TestCertificates.h"

#include "tests/support/PeerProcess.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Gives an empty string when the file cannot be opened.
std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Shared by the root and the host certificates. -nodes leaves the private key unencrypted, so
// openssl never stops to ask for a passphrase.
std::vector<std::string> const NewKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

} // namespace

TestCertificates::TestCertificates()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/tls-certificates-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_directory = pattern;
    // Nothing stands above the root, so its chain is the certificate file itself.
    m_root = {path("root.pem"), path("root.pem"), path("root.key")};
    std::vector<std::string> args = {"req", "-x509"};
    args.insert(args.end(), NewKey.begin(), NewKey.end());
    args.insert(args.end(), {"-keyout", m_root.key, "-out", m_root.certificate, "-subj", "/O=Corvane Tests/CN=Test Root",
                             "-days", "30", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                             "keyUsage=critical,keyCertSign,cRLSign"});
    openssl(args);
}

TestCertificates::~TestCertificates()
{
    // The error_code form reports a failed removal without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

// args must hold at least the subcommand, since the error message reads args[0].
void TestCertificates::openssl(std::vector<std::string> const& args)
{
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    if (!PeerProcess::run(argv, &output))
        throw std::runtime_error("openssl " + args[0] + " failed: " + output);
}

// Works in two steps: a request with a new key, then the root's signature over it. The name "host"
// gives host.pem, host-chain.pem and host.key, with host.csr left beside them.
TestCertificates::Issued TestCertificates::issue(std::string const& name, std::string const& subject, int days,
                                                 std::string const& altNames)
{
    Issued issued{path(name + ".pem"), path(name + "-chain.pem"), path(name + ".key")};
    std::string const request = path(name + ".csr");
    std::vector<std::string> args = {"req", "-new"};
    args.insert(args.end(), NewKey.begin(), NewKey.end());
    args.insert(args.end(), {"-keyout", issued.key, "-out", request, "-subj", subject});
    openssl(args);
    // The serial is raised before use, so the first certificate gets 2 and no two from this root
    // share one.
    args = {"x509", "-req", "-in", request, "-CA", m_root.certificate, "-CAkey", m_root.key, "-set_serial",
            std::to_string(++m_serial), "-days", std::to_string(days), "-out", issued.certificate};
    if (!altNames.empty()) {
        std::string const extensions = path(name + ".ext");
        // The names go in through an extension file at signing, where openssl x509 takes the
        // extensions from. The stream closes with the statement, before openssl reads it.
        std::ofstream(extensions) << "subjectAltName=" << altNames << "\n";
        args.insert(args.end(), {"-extfile", extensions});
    }
    openssl(args);
    // The host's own certificate comes first, then its signer, the order in which TLS sends a
    // chain.
    std::ofstream(issued.chain, std::ios::binary) << readFile(issued.certificate) << readFile(m_root.certificate);
    return issued;
}

TestCertificates::Issued TestCertificates::selfSigned(std::string const& name, std::string const& subject, int days)
{
    Issued issued{path(name + ".pem"), path(name + ".pem"), path(name + ".key")};
    std::vector<std::string> args = {"req", "-x509"};
    args.insert(args.end(), NewKey.begin(), NewKey.end());
    args.insert(args.end(),
                {"-keyout", issued.key, "-out", issued.certificate, "-subj", subject, "-days", std::to_string(days)});
    openssl(args);
    return issued;
}

std::string TestCertificates::printed(std::string const& certificate)
{
    std::string output;
    if (!PeerProcess::run({"openssl", "x509", "-in", certificate, "-noout", "-text", "-nameopt", "compat"}, &output))
        throw std::runtime_error("openssl x509 -text failed");
    return output;
}
