#pragma once
// The connecting side's TLS transport: a TLS client handshake over the connection's socket,
// its own check of the host's certificate (name, issuer chain, dates) with the user asked
// through the security courier when a check fails, then the stream stack and the handshake
// over the TLS streams.

#include "cs/connection/QVPClient.h"
#include "cs/connection/SSLObjects.h"
#include "jutl/UTL_String.h"

#include <memory>
#include <vector>

class CS_ProgramMonitor;
class vlCS_SecurityMsgCourier;
typedef struct x509_store_ctx_st X509_STORE_CTX;

namespace corvane {

class SSLEndpoint;

class QVPoverSSLClient : public QVPClient {
public:
    // The courier (not owned, may be null) is asked about a certificate that fails a check;
    // without one such a certificate fails the connection.
    QVPoverSSLClient(CS_Connection* connection, InputStream* input, OutputStream* output, Options options,
                     short version, vlCS_SecurityMsgCourier* courier);
    ~QVPoverSSLClient() override;

    // The whole client transport. A certificate that fails a check is accepted only when the
    // user explicitly accepts it. On failure everything TLS is released, the handler's streams
    // are the socket's again and CS_Exception is thrown: SslDeclined declined, SslNoCourier no
    // courier, SslAlertNotShown the alert was not shown, SslNoCertificate no certificate,
    // SslClientHandshakeFailed the TLS handshake failed.
    void initialize(ProtocolNegotiator* negotiator) override;

    // OpenSSL's verify callback: appends every verification error of the chain to the
    // connection's error list and lets the handshake go on; fails the handshake when the error
    // cannot be kept.
    static int verifyCallback(int preverified, X509_STORE_CTX* store);

    // Writes the trusted root certificates into a new private temporary file (PEM); its name is
    // then the CA file path. CS_Exception on failure.
    void refreshCAFile();
    UTL_String const& getCAFilePath() const { return m_caFilePath; }

    // The verdict on the host's certificate, told to the courier when there is one.
    bool isCertificateValid(UTL_String const& host, vlCS_SecurityMsgCourier* courier);

private:
    // The TLS handshake with the host named host.
    void startTLS(UTL_String const& host);
    // Call only inside a catch block: records the failure being handled; the monitor holding it.
    CS_RCPtr<CS_ProgramMonitor*> recordFailure() const;
    // The courier's questions; the connection's set-up bound stands still while one is on
    // screen, since the time the user takes is not the host's.
    void askUserAboutCertificate();
    bool tellUserConnectionIsSecure(UTL_String const& host);
    void removeCAFile();
    void releaseTLS();
    void releaseImpl();

    UTL_String m_caFilePath;          // the temporary CA file while it exists
    SSLObjects m_tls;
    std::vector<int> m_verifyErrors;  // the handshake's verification errors, in order
    vlCS_SecurityMsgCourier* m_courier; // not owned
    std::unique_ptr<SSLEndpoint> m_endpoint;  // over m_tls's SSL object
    InputStream* m_socketInput;       // the streams the handler was made with, not owned
    OutputStream* m_socketOutput;
};

} // namespace corvane
