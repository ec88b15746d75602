/*
 * Condenses a certificate check into separate findings on name, issuer and dates. The name is
 * judged by comparing the host with the certificate's common name; the other two start as good and
 * are cleared by the OpenSSL verification errors passed in, each of which is sorted into a class
 * first. An empty error list therefore leaves both set.
 */
#include "cs/SSLCertificateVerdict.h"

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <string>

namespace corvane {

namespace {

// The subject's first common name as text, or false when there is none or it holds a zero byte
// (which would cut the name short in a comparison).
bool firstCommonName(X509* certificate, std::string& name)
{
    X509_NAME* subject = X509_get_subject_name(certificate);
    // Starting from -1 makes the search include entry 0.
    int const index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return false;
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* text = nullptr;
    int const length = ASN1_STRING_to_UTF8(&text, value);
    if (length < 0)
        return false;
    // strlen stops at the first zero byte: a 20-byte name with a zero at index 11 gives 11, not
    // 20, and is refused.
    bool const whole = std::strlen(reinterpret_cast<char*>(text)) == static_cast<size_t>(length);
    if (whole)
        name.assign(reinterpret_cast<char*>(text), static_cast<size_t>(length));
    // OpenSSL allocated the text, so it is freed whether the name was accepted or not.
    OPENSSL_free(text);
    return whole;
}

} // namespace

SSLCertificateVerdict::SSLCertificateVerdict(UTL_String const& host, X509* certificate, std::vector<int> const& errors)
    : m_name(certificate != nullptr && nameMatches(host, certificate)), m_issuer(true), m_date(true)
{
    for (int code : errors) {
        switch (classify(code)) {
        case Issuer:
            m_issuer = false;
            break;
        case Date:
            m_date = false;
            break;
        case Neither:
            break;
        }
    }
}

SSLCertificateVerdict::ErrorClass SSLCertificateVerdict::classify(int code)
{
    switch (code) {
    case X509_V_OK:
        return Neither;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CRL_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
    case X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD:
    case X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD:
        return Date;
    default:
        // A code not listed above counts against the issuer, so an unfamiliar error still clears a
        // flag.
        return Issuer;
    }
}

bool SSLCertificateVerdict::nameMatches(UTL_String const& host, X509* certificate)
{
    std::string commonName;
    if (certificate == nullptr || !firstCommonName(certificate, commonName))
        return false;
    UTL_String const lowerHost = UTL_String(host.c_str()).lowercase();
    // Both sides are lowered first, which makes the comparison ignore case.
    if (lowerHost.wildcardMatch(UTL_String(commonName.c_str()).lowercase()))
        return true;
    return lowerHost.wildcardMatch(UTL_String("localhost"));
}

} // namespace corvane
