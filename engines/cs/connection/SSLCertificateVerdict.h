#pragma once
// The TLS client's verdict on a host certificate: the name it carries against the host name the
// user typed, and the verification errors OpenSSL reported for its chain, split into issuer and
// date problems. Only a certificate good on all three counts is trusted without asking.

#include "jutl/UTL_String.h"

#include <vector>

typedef struct x509_st X509;

namespace corvane {

class SSLCertificateVerdict {
public:
    enum ErrorClass { Neither, Issuer, Date };

    // certificate may be null (the host sent none): the name is then bad. errors are OpenSSL's
    // X509 verification codes as the handshake reported them.
    SSLCertificateVerdict(UTL_String const& host, X509* certificate, std::vector<int> const& errors);

    bool isNameValid() const { return m_name; }
    bool isIssuerValid() const { return m_issuer; }
    bool isDateValid() const { return m_date; }
    bool isValid() const { return m_name && m_issuer && m_date; }

    // Codes about validity dates (of a certificate or a revocation list) are date problems;
    // every other failure reported for the chain is an issuer problem.
    static ErrorClass classify(int code);
    // Each DNS name of the subjectAltName extension, then the first common name of the subject,
    // lower-cased, as a pattern ("*" any run, "?" one character) over the lower-cased host; the
    // host "localhost" matches any certificate that has a common name.
    static bool nameMatches(UTL_String const& host, X509* certificate);

private:
    bool m_name;
    bool m_issuer;
    bool m_date;
};

} // namespace corvane
