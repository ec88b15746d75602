#pragma once
// The accepting side of the system's protocol: the stream stack and channel, then the
// handshake, the counterpart of QVPClient, in one call.

#include "cs/connection/QVPHandler.h"

namespace corvane {

class QVPServer : public QVPHandler {
public:
    QVPServer(CS_Connection* connection, InputStream* input, OutputStream* output, Options options, short version);
    ~QVPServer() override;

    // The whole accepting side: stack, cookie, version maps, schema checks (PeerIncompatible), id range
    // and connection ids, framing; then the new connection is reported unless the peer is
    // local. Failures are recorded and thrown as CS_Exception (ServerCookieMismatch for a wrong cookie).
    void initialize(ProtocolNegotiator* negotiator) override;

    // The situation that reports a new connection with these options.
    static int connectionSituation(Options options);

private:
    void reportConnection();
};

} // namespace corvane
