#pragma once
// The connecting side's plain-TCP transport: the key exchange when the options or the version
// call for it, the enciphered packet streams for cipher option 0x10, then the stream stack and
// the handshake over whatever streams the handler then holds.

#include "cs/connection/QVPClient.h"
#include "cs/connection/TCPCipherStreams.h"
#include "cs/connection/TCPKeyExchange.h"

namespace corvane {

class QVPoverTCPClient : public QVPClient {
public:
    // Steps of initialize already done; a repeated call resumes with the first one not done.
    enum Step : unsigned int {
        ExchangeStreamsCreated = 0x01,
        PublicKeySent = 0x02,
        CipherCreated = 0x04,
        ChallengeSent = 0x10,
        ResponseValidated = 0x20,
        TransportStreamsSet = 0x40,
        HandshakeDone = 0x100,
    };

    QVPoverTCPClient(CS_Connection* connection, InputStream* input, OutputStream* output, Options options,
                     short version);
    ~QVPoverTCPClient() override;

    // Would block (WouldBlock) is passed on with every step kept. Any other failure is recorded on
    // the default program monitor, the options become 0, everything is released, and
    // CS_Exception TcpClientFailed is thrown.
    void initialize(ProtocolNegotiator* negotiator) override;

    // The cipher switch: nothing without cipher bits, enciphered packets for 0x10, InvalidCipher for
    // any other choice (recorded); TcpNoStreams without streams.
    void createStreams();
    // Releases the stack, the channel, the packet streams and the exchange; the handler's
    // streams go back to the socket's, and the steps start again.
    void releaseImpl();

    unsigned int getSteps() const { return m_steps; }

private:
    // Runs step unless its flag is set, then sets it.
    template <class F>
    void runStep(Step step, F&& body);

    TCPKeyExchangeClient m_exchange;
    TCPCipherStreams m_cipherStreams;
    InputStream* m_socketInput;   // the streams the handler was made with, not owned
    OutputStream* m_socketOutput;
    unsigned int m_steps = 0;
};

} // namespace corvane
