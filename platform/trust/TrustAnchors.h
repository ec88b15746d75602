#pragma once
// The system's trusted root certificates, read from the distribution's CA bundle (a PEM file)
// and handed out in DER form, one entry per certificate.

#include <string>
#include <vector>

class TrustAnchors {
public:
    using Certificate = std::vector<unsigned char>;

    // Debian's bundle of the roots that the system trusts.
    static constexpr char const* SystemBundle = "/etc/ssl/certs/ca-certificates.crt";

    // Appends the DER bytes of every CERTIFICATE block of the bundle, in file order; other
    // blocks and blocks whose text cannot be decoded are passed over. False, with nothing
    // appended, when the bundle cannot be opened.
    static bool copyAnchorCertificates(std::vector<Certificate>& certificates);

    // The bundle that copyAnchorCertificates reads: SystemBundle until another is chosen.
    static std::string bundle();
    static void useBundle(std::string path);
};
