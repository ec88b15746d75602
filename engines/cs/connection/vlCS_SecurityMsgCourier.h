#pragma once
// Carries a host certificate's check results from the TLS client transport to the user and the
// user's answer back: the transport fills in the certificate and the results and calls the
// notify operations, which a platform subclass implements with real dialogs on the thread that
// owns the user interface, blocking the caller until the user has answered.

#include "jutl/UTL_String.h"

#include <atomic>
#include <cstdio>
#include <memory>

class vlCS_SecurityMsgCourier {
public:
    enum CertificateSource { SourceNone = 0, SourceBytes = 1, SourceText = 2, SourceFile = 3 };
    enum UserResponse { ResponseNone = 0, ResponseAccept = 1, ResponseDecline = 2 };

    // The user's answer to the last certificate alert, one value for the process: an
    // implementation clears it before it shows an alert and then stores 1 or 2. It stays for
    // callers that read it; a transport takes the answer to its own alert from the notify call,
    // since another connection's alert may store its answer here meanwhile.
    static std::atomic<int> m_userResponseToMS_DlgSA;

    vlCS_SecurityMsgCourier();
    vlCS_SecurityMsgCourier(vlCS_SecurityMsgCourier const&) = delete;
    vlCS_SecurityMsgCourier& operator=(vlCS_SecurityMsgCourier const&) = delete;
    virtual ~vlCS_SecurityMsgCourier();

    // Sets both diagnostic codes to 0.
    virtual void clearDiagnostics();
    // Shows the certificate alert built from the selected source and the three results, stores
    // the answer and returns it once the user has answered (ResponseAccept or ResponseDecline);
    // ResponseNone when nothing was shown.
    virtual UserResponse notifyUserCertificateIsInsecure() = 0;
    // Tells the user that the connection to host is secure; false when the notice was not given.
    virtual bool notifyUserConnectionIsSecure(UTL_String const& host, unsigned int const* codes) = 0;

    // Each form replaces the source of its own kind. With select true a call that holds nothing
    // of its kind afterwards clears a selection of that kind, and one that stores something
    // selects it. False when there is nothing to store (null or empty) or it cannot be copied.
    bool setCertificateSource(unsigned char const* bytes, unsigned long length, bool select);
    bool setCertificateSource(UTL_String const& text, bool select);
    bool setCertificateSource(wchar_t const* text, bool select);
    // The file is not owned: the caller opens and closes it.
    bool setCertificateSource(FILE*& file, bool select);

    // The bytes, the text's wide characters or the file for kinds 1 to 3, null for any other kind.
    void const* getCertificateSource(CertificateSource kind) const;
    void const* getCertificateSource() const { return getCertificateSource(m_certificateSourceSelection); }
    CertificateSource getCertificateSourceSelection() const { return m_certificateSourceSelection; }
    unsigned long getCertificateByteCount() const { return m_certificateByteCount; }
    // Returns the previous selection.
    CertificateSource selectCertificateSource(CertificateSource kind);

    // Each setter stores a check result and returns the previous one.
    bool setStatusOfCertificateDate(bool valid);
    bool setStatusOfCertificateIssuer(bool valid);
    bool setStatusOfCertificateName(bool valid);
    bool isValidCertificateDate() const { return m_validCertificateDate; }
    bool isValidCertificateIssuer() const { return m_validCertificateIssuer; }
    bool isValidCertificateName() const { return m_validCertificateName; }

    void getDX_Codes(int& code, unsigned int& detail) const;
    int getUserResponseToMS_DlgSA() const { return m_userResponseToMS_DlgSA.load(); }

protected:
    // For implementations that explain why an alert could not be shown.
    void setDiagnostics(int code, unsigned int detail);

private:
    void dropSelectionOf(CertificateSource kind, bool select);

    CertificateSource m_certificateSourceSelection;
    std::unique_ptr<unsigned char[]> m_certificateBytes;
    unsigned long m_certificateByteCount;
    UTL_String m_certificateText;
    FILE* m_certificateFile;
    int m_diagnosticCode;
    unsigned int m_diagnosticDetail;
    bool m_validCertificateDate;
    bool m_validCertificateIssuer;
    bool m_validCertificateName;
};
