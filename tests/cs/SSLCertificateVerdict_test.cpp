/*
 * Checks how a verdict on a server certificate follows from a host name, an X509 certificate and a
 * list of OpenSSL verification codes. The name tests build bare certificates in memory or read
 * issued ones from PEM files and ask nameMatches directly. The code tests first pin how classify
 * sorts a single code, then how a whole verdict turns a list of codes into separate name, issuer
 * and date flags.
 */
#include "cs/connection/SSLCertificateVerdict.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <gtest/gtest.h>

#include "tests/support/TestCertificates.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

using corvane::SSLCertificateVerdict;

namespace {

// Lets unique_ptr release certificates with X509_free, so a null result from OpenSSL becomes an
// empty Certificate and a test that returns early leaks nothing.
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, X509Free>;

// An unsigned certificate whose subject holds the given fields in order; the name check reads
// nothing else.
Certificate withSubject(std::vector<std::pair<std::string, std::string>> const& fields)
{
    Certificate certificate(X509_new());
    // The name belongs to the certificate: entries added to it change the certificate directly,
    // and it must not be freed here. Location -1 with set 0 appends each field as a component of
    // its own, which keeps the order that the cases with two common names depend on.
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    for (auto const& [field, value] : fields)
        X509_NAME_add_entry_by_txt(subject, field.c_str(), MBSTRING_ASC,
                                   reinterpret_cast<unsigned char const*>(value.data()), static_cast<int>(value.size()),
                                   -1, 0);
    return certificate;
}

} // namespace

TEST(SSLCertificateVerdict, NameIsTheFirstCommonNameAsAPatternOverTheHost)
{
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // The star also spans dots, so a.b.office.lan fits *.office.lan, while office.lan does not
    // because it lacks the leading dot. Localhost, in either letter case, is accepted beside a
    // foreign common name but not when the subject has none.
    struct Case {
        char const* host;
        Fields subject;
        bool good;
    } const cases[] = {
        {"srv.office.lan", {{"C", "US"}, {"O", "Office"}, {"CN", "*.office.lan"}}, true},
        {"Srv.Office.LAN", {{"CN", "srv.office.lan"}}, true},
        {"a.b.office.lan", {{"CN", "*.office.lan"}}, true},
        {"srv1.office.lan", {{"CN", "srv?.office.lan"}}, true},
        {"localhost", {{"CN", "other.example"}}, true},
        {"LocalHost", {{"CN", "other.example"}}, true},
        {"srv.office.lan", {{"CN", "first.example"}, {"CN", "srv.office.lan"}}, false},
        {"first.example", {{"CN", "first.example"}, {"CN", "srv.office.lan"}}, true},
        {"srv.office.lan.evil", {{"CN", "srv.office.lan"}}, false},
        {"office.lan", {{"CN", "*.office.lan"}}, false},
        {"localhost", {{"O", "Office"}}, false},
        // A slash inside another field is no field separator.
        {"evil.example", {{"O", "x/CN=*"}, {"CN", "real.example"}}, false},
        // A zero byte inside the name does not cut it short.
        {"srv.office.lan", {{"CN", std::string("srv.office.lan\0.evil.example", 29)}}, false},
    };
    for (Case const& c : cases) {
        Certificate certificate = withSubject(c.subject);
        EXPECT_EQ(SSLCertificateVerdict::nameMatches(UTL_String(c.host), certificate.get()), c.good) << c.host;
    }
    // Null gives a mismatch even for localhost, which gets past a foreign name above.
    EXPECT_FALSE(SSLCertificateVerdict::nameMatches(UTL_String("localhost"), nullptr));
    Certificate wide = withSubject({{"CN", "srv.office.lan"}});
    EXPECT_TRUE(SSLCertificateVerdict::nameMatches(UTL_String(L"SRV.office.lan"), wide.get()));
}

TEST(SSLCertificateVerdict, VerificationCodesFallIntoIssuerOrDate)
{
    EXPECT_EQ(SSLCertificateVerdict::classify(X509_V_OK), SSLCertificateVerdict::Neither);
    // Both ends of the range count as date failures; 8 and 17 in the list below pin the issuer
    // side of each border.
    for (int code = 9; code <= 16; ++code)
        EXPECT_EQ(SSLCertificateVerdict::classify(code), SSLCertificateVerdict::Date) << code;
    // Everything else OpenSSL refuses a chain for: issuers and signatures, self-signed
    // certificates, untrusted or invalid CAs, a leaf used as a CA, critical extensions,
    // name constraints, weak keys.
    for (int code : {1, 2, 8, 17, 18, 19, 20, 21, 24, 27, 32, 34, 37, 47, 48, 66, 67, 68, 94})
        EXPECT_EQ(SSLCertificateVerdict::classify(code), SSLCertificateVerdict::Issuer) << code;
}

TEST(SSLCertificateVerdict, OnlyACertificateGoodOnEveryCountIsValid)
{
    Certificate certificate = withSubject({{"CN", "srv.office.lan"}});
    struct Case {
        char const* host;
        // Every code in the list counts: two codes of different kinds clear both flags, and an
        // empty list leaves issuer and date good.
        std::vector<int> errors;
        bool name, issuer, date;
    } const cases[] = {
        {"srv.office.lan", {}, true, true, true},
        {"srv.office.lan", {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT}, true, false, true},
        {"srv.office.lan", {X509_V_ERR_CERT_HAS_EXPIRED}, true, true, false},
        {"srv.office.lan", {X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD}, true, true, false},
        {"srv.office.lan", {X509_V_ERR_INVALID_NON_CA}, true, false, true},
        {"srv.office.lan", {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, X509_V_ERR_CERT_NOT_YET_VALID}, true, false,
         false},
        {"other.lan", {}, false, true, true},
    };
    for (Case const& c : cases) {
        SSLCertificateVerdict const verdict(UTL_String(c.host), certificate.get(), c.errors);
        EXPECT_EQ(verdict.isNameValid(), c.name) << c.host;
        EXPECT_EQ(verdict.isIssuerValid(), c.issuer) << c.host;
        EXPECT_EQ(verdict.isDateValid(), c.date) << c.host;
        EXPECT_EQ(verdict.isValid(), c.name && c.issuer && c.date) << c.host;
    }
    // With no codes to object to, the failed name alone must make the verdict invalid.
    SSLCertificateVerdict const none(UTL_String("srv.office.lan"), nullptr, {});
    EXPECT_FALSE(none.isNameValid());
    EXPECT_FALSE(none.isValid());
}

namespace {

// Gives an empty Certificate when the file cannot be opened or holds no readable PEM certificate,
// so callers check the result before use.
Certificate readCertificate(std::string const& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return Certificate();
    Certificate certificate(PEM_read_X509(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    return certificate;
}

} // namespace

// Certificates made by the openssl command: the subjectAltName DNS entries name the host as
// well as the common name does, and a certificate without common name is named by them alone.
TEST(SSLCertificateVerdict, SubjectAltNameDnsEntriesNameTheHost)
{
    TestCertificates certificates;
    Certificate sanOnly = readCertificate(
        certificates.issue("san-only", "/O=Office", 30, "DNS:srv.office.lan,DNS:*.branch.lan,IP:127.0.0.1").certificate);
    // The two names differ, so each accepted host shows its source: new.office.lan can only come
    // from the DNS entry, old.office.lan only from the common name.
    Certificate both = readCertificate(
        certificates.issue("both", "/O=Office/CN=old.office.lan", 30, "DNS:new.office.lan").certificate);
    ASSERT_TRUE(sanOnly && both);
    // The pointers are borrowed from sanOnly and both, which outlive the table. Localhost is
    // refused here because DNS entries alone do not earn it the exception that a common name does.
    struct Case {
        X509* certificate;
        char const* host;
        bool good;
    } const cases[] = {
        {sanOnly.get(), "srv.office.lan", true},
        {sanOnly.get(), "SRV.Office.Lan", true},
        {sanOnly.get(), "a.branch.lan", true},
        {sanOnly.get(), "branch.lan", false},
        {sanOnly.get(), "other.office.lan", false},
        {sanOnly.get(), "localhost", false},
        {both.get(), "new.office.lan", true},
        {both.get(), "old.office.lan", true},
        {both.get(), "other.office.lan", false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(SSLCertificateVerdict::nameMatches(UTL_String(c.host), c.certificate), c.good) << c.host;
}
