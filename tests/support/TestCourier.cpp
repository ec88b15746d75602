/*
 * Stands in for the user at certificate alerts: it records what the alert would have shown, then
 * gives the answer the test has set.
 */
#include "tests/support/TestCourier.h"

#include <cstdio>

TestCourier::TestCourier(int answer, bool shown) : answer(answer), shown(shown) {}

vlCS_SecurityMsgCourier::UserResponse TestCourier::notifyUserCertificateIsInsecure()
{
    // Cleared first, so that an alert that cannot be shown leaves no earlier answer behind.
    m_userResponseToMS_DlgSA = ResponseNone;
    ++alerts;
    sawDate = isValidCertificateDate();
    sawIssuer = isValidCertificateIssuer();
    sawName = isValidCertificateName();
    certificateText.clear();
    if (getCertificateSourceSelection() == SourceFile && getCertificateSource() != nullptr) {
        // With SourceFile the source is an open stream. It is read from its current position to
        // the end, so nothing is left in it for a later reader.
        FILE* file = const_cast<FILE*>(static_cast<FILE const*>(getCertificateSource()));
        char chunk[512];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            certificateText.append(chunk, got);
    }
    if (!shown)
        return ResponseNone;
    m_userResponseToMS_DlgSA = answer;
    if (whileAnswering)
        whileAnswering();
    return static_cast<UserResponse>(answer);
}

bool TestCourier::notifyUserConnectionIsSecure(UTL_String const& host, unsigned int const* codes)
{
    ++secureNotices;
    secureHost = host.c_str();
    // Only the pointer is kept, so the codes can be read only while the caller's array exists.
    secureCodes = codes;
    return secureNoticeGiven;
}
