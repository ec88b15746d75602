#pragma once
// Certificates made with the openssl command for one test, in a private temporary directory
// that goes with the object: a test root and the host certificates it signs or that sign
// themselves. Subjects are given in the openssl "-subj" form ("/O=Office/CN=srv.office.lan").

#include <string>
#include <vector>

class TestCertificates {
public:
    struct Issued {
        std::string certificate; // PEM, the certificate alone
        std::string chain;       // PEM, the certificate followed by the root that signed it
        std::string key;         // PEM private key
    };

    TestCertificates();
    ~TestCertificates();
    TestCertificates(TestCertificates const&) = delete;
    TestCertificates& operator=(TestCertificates const&) = delete;

    // The root's certificate: a bundle of trusted roots with this one root.
    std::string const& rootBundle() const { return m_root.certificate; }
    // Signed by the root; valid for days from now (a negative count: expired since yesterday).
    // altNames, when given, become the subjectAltName extension ("DNS:x,IP:127.0.0.1").
    Issued issue(std::string const& name, std::string const& subject, int days = 30,
                 std::string const& altNames = "");
    Issued selfSigned(std::string const& name, std::string const& subject, int days = 30);
    std::string path(std::string const& name) const { return m_directory + "/" + name; }
    std::string const& directory() const { return m_directory; }

    // The certificate's text as "openssl x509 -text" prints it with the names in their classic
    // form.
    static std::string printed(std::string const& certificate);

private:
    static void openssl(std::vector<std::string> const& args);

    std::string m_directory;
    Issued m_root;
    int m_serial = 1;
};
