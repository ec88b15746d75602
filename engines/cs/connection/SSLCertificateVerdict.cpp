/*
 * Judges a host certificate on three independent counts. The constructor compares the host name
 * with the names in the certificate and sorts the handshake's verification errors into issuer and
 * date problems. Issuer and date start as good and can only be turned bad, while the name is
 * judged from the certificate alone and takes no part in the error list.
 */
#include "cs/connection/SSLCertificateVerdict.h"

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <string>

namespace corvane {

namespace {

// The subject's first common name as text, or false when there is none or it holds a zero byte
// (which would cut the name short in a comparison).
bool firstCommonName(X509* certificate, std::string& name)
{
    X509_NAME* subject = X509_get_subject_name(certificate);
    int const index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return false;
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* text = nullptr;
    int const length = ASN1_STRING_to_UTF8(&text, value);
    if (length < 0)
        return false;
    // A zero byte inside the name makes the two lengths differ: five bytes with a zero as the
    // third give 2 against 5, and the name is rejected. The text is freed on both outcomes.
    bool const whole = std::strlen(reinterpret_cast<char*>(text)) == static_cast<size_t>(length);
    if (whole)
        name.assign(reinterpret_cast<char*>(text), static_cast<size_t>(length));
    OPENSSL_free(text);
    return whole;
}

// The DNS names of the subjectAltName extension; names holding a zero byte are left out.
std::vector<std::string> alternativeDnsNames(X509* certificate)
{
    std::vector<std::string> names;
    auto* entries = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    if (entries == nullptr)
        return names;
    for (int i = 0; i < sk_GENERAL_NAME_num(entries); ++i) {
        GENERAL_NAME const* entry = sk_GENERAL_NAME_value(entries, i);
        if (entry->type != GEN_DNS)
            continue;
        // Points into entries, so the name is copied out before the list is freed; an ASN.1 string
        // need not end in a zero byte, hence the explicit length.
        auto const* text = reinterpret_cast<char const*>(ASN1_STRING_get0_data(entry->d.dNSName));
        int const length = ASN1_STRING_length(entry->d.dNSName);
        if (length > 0 && std::memchr(text, 0, static_cast<size_t>(length)) == nullptr)
            names.emplace_back(text, static_cast<size_t>(length));
    }
    GENERAL_NAMES_free(entries);
    return names;
}

} // namespace

SSLCertificateVerdict::SSLCertificateVerdict(UTL_String const& host, X509* certificate, std::vector<int> const& errors)
    : m_name(certificate != nullptr && nameMatches(host, certificate)), m_issuer(true), m_date(true)
{
    // One error of a class is enough and repeats change nothing: an expired certificate and an
    // unknown issuer together make both flags false, while an empty list leaves both true.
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
    // Codes not listed above land here too, so one that a newer OpenSSL adds counts against the
    // certificate instead of passing unnoticed.
    default:
        return Issuer;
    }
}

bool SSLCertificateVerdict::nameMatches(UTL_String const& host, X509* certificate)
{
    if (certificate == nullptr)
        return false;
    // The certificate's name is the pattern and the host the text, so the host Shop.Example.org
    // matches *.example.org once both are lower-cased.
    UTL_String const lowerHost = UTL_String(host.c_str()).lowercase();
    for (std::string const& name : alternativeDnsNames(certificate))
        if (lowerHost.wildcardMatch(UTL_String(name.c_str()).lowercase()))
            return true;
    std::string commonName;
    if (!firstCommonName(certificate, commonName))
        return false;
    if (lowerHost.wildcardMatch(UTL_String(commonName.c_str()).lowercase()))
        return true;
    return lowerHost.wildcardMatch(UTL_String("localhost"));
}

} // namespace corvane
