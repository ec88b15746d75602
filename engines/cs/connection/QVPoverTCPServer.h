#pragma once
// The accepting side's plain-TCP transport: the key exchange when the options or the version
// call for it, the enciphered packet streams for cipher option 0x10, then the host's stream
// stack and handshake.

#include "cs/connection/QVPServer.h"
#include "cs/connection/TCPCipherStreams.h"
#include "cs/connection/TCPKeyExchange.h"

namespace corvane {

class QVPoverTCPServer : public QVPServer {
public:
    QVPoverTCPServer(CS_Connection* connection, InputStream* input, OutputStream* output, Options options,
                     short version);
    ~QVPoverTCPServer() override;

    // Runs once. A failure is recorded on the connection's program monitor, the options become
    // 0, and a CS_Exception carrying that situation is thrown (TcpServerNoStreams without streams).
    void initialize(ProtocolNegotiator* negotiator) override;

    // Releases the stack, the channel, the packet streams and the cipher; the handler's streams
    // go back to the socket's.
    void releaseImpl();

private:
    TCPKeyExchangeServer m_exchange;
    TCPCipherStreams m_cipherStreams;
    InputStream* m_socketInput;   // the streams the handler was made with, not owned
    OutputStream* m_socketOutput;
};

} // namespace corvane
