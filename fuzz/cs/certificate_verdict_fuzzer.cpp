// Host certificates through the TLS client's verdict: the input is a host name length and name,
// a count and list of verification codes, then the certificate's DER bytes as a host sends them.
#include "cs/connection/SSLCertificateVerdict.h"

#include <openssl/bio.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    size_t at = 0;
    if (size < 2)
        return 0;
    size_t const hostLength = data[at++] % 64;
    if (size - at < hostLength + 1)
        return 0;
    std::string const host(reinterpret_cast<char const*>(data + at), hostLength);
    at += hostLength;
    size_t const count = data[at++] % 8;
    if (size - at < count)
        return 0;
    std::vector<int> errors(data + at, data + at + count);
    at += count;

    unsigned char const* next = data + at;
    X509* certificate = d2i_X509(nullptr, &next, static_cast<long>(size - at));
    corvane::SSLCertificateVerdict const verdict(UTL_String(host.c_str()), certificate, errors);
    if (verdict.isValid() && certificate == nullptr)
        __builtin_trap();
    if (certificate != nullptr) {
        // The printed form that the alert shows.
        BIO* out = BIO_new(BIO_s_mem());
        X509_print(out, certificate);
        BIO_free(out);
        X509_free(certificate);
    }
    return 0;
}
