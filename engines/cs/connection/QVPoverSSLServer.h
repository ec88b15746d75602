#pragma once
// The accepting side's TLS transport: a TLS server context with the cipher list that the
// host's cipher option selects and the host's certificate chain and key, the TLS handshake on
// the connection's socket, then the host's stream stack and handshake over the TLS streams.
// The host does not ask for a client certificate.

#include "cs/connection/QVPServer.h"
#include "cs/connection/SSLObjects.h"

#include <memory>

class CS_ProgramMonitor;

namespace corvane {

class SSLEndpoint;

class QVPoverSSLServer : public QVPServer {
public:
    QVPoverSSLServer(CS_Connection* connection, InputStream* input, OutputStream* output, Options options,
                     short version);
    ~QVPoverSSLServer() override;

    // The host transport. On failure everything TLS is released, the handler's streams are the
    // socket's again and CS_Exception is thrown: InvalidCipher no cipher option,
    // SslCipherDESRefused to SslCipher80Refused the cipher list was refused,
    // SslServerHandshakeFailed the TLS handshake failed, SslChainRefused the certificate chain,
    // SslKeyMismatch a key that does not match it, SslKeyRefused the key, SslNoLibrary no TLS
    // library.
    void initialize(ProtocolNegotiator* negotiator) override;
    virtual SSL* getSSL() const { return m_tls.ssl(); }

    // The cipher list of the first cipher bit found (0x10, 0x40, 0x20, 0x80 in this order) and
    // the code when it is refused; null without one of them.
    static char const* cipherList(Options options, int* refusedCode);

private:
    void startTLS();
    CS_RCPtr<CS_ProgramMonitor*> recordFailure() const;
    void releaseTLS();

    SSLObjects m_tls;
    std::unique_ptr<SSLEndpoint> m_endpoint;  // over m_tls's SSL object
    InputStream* m_socketInput;   // the streams the handler was made with, not owned
    OutputStream* m_socketOutput;
};

} // namespace corvane
