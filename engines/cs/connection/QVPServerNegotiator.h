#pragma once
// The accepting side of the option negotiation: waits (bounded) for the client's 8-byte block,
// checks its version and options against the host's offer, answers with the options both use or
// an error code, and builds and initialises the host transport (TLS wins when both are offered).

#include "Streams/VL_InetAddress.h"
#include "cs/CS_RCPtr.h"
#include "cs/connection/ProtocolNegotiator.h"

#include <memory>
#include <mutex>

class UTL_String;

namespace corvane {

class QVPServerNegotiator : public ProtocolNegotiator {
public:
    // The highest version the host answers with.
    static constexpr short Version = 5;
    // The option bits the host accepts from a client: no cipher bits and not 0x400.
    static constexpr Options AcceptedClientBits = 0x33b03;
    // How long the client's block may take to arrive.
    static constexpr unsigned int NegotiationTimeout = 5000;

    // options: the host's offer.
    explicit QVPServerNegotiator(Options options);
    // The copy shares the record of the last failing peer, so that the duplicates a connection
    // server negotiates with log a peer's repeated failures once between them.
    QVPServerNegotiator(QVPServerNegotiator const& other);
    ~QVPServerNegotiator() override;

    ProtocolNegotiator* duplicate() const override;

    // Negotiates and returns the initialised host handler. The argument checks throw
    // corvane::Exception with a text. An I/O failure while the block arrives is logged
    // (NegotiationPeerFailed, as an error once per failing peer) and thrown as corvane::Exception
    // NegotiationPeerFailed without a reply. Any other failure answers with an error reply (none
    // for a bad client block, OptionsRefused), records situation NegotiationFailed and throws
    // corvane::Exception; for OptionsRefused the bytes received are copied to data and their count to *length when both are given and *length >= 8.
    CS_RCPtr<ProtocolHandler*> negotiateProtocol(CS_Connection* connection, InputStream* input,
                                                 OutputStream* output, unsigned char* data,
                                                 unsigned long* length) override;

    // The host TLS transport's certificate chain and private key files (PEM), kept by the TLS
    // library (CS_Exception SslNoLibrary when it is not started).
    void setCertificate(UTL_String const& name);
    void setKey(UTL_String const& name);

    // The bound on the client block's arrival; for tests.
    void setNegotiationTimeout(unsigned int ms) { m_timeout = ms; }

private:
    // Reads the client's block into block (count so far in received) within the time-out.
    void receiveBlock(InputStream* input, unsigned char* block, int& received) const;
    // The reply options and the handler for the client's block and the offer.
    CS_RCPtr<ProtocolHandler*> createHandler(CS_Connection* connection, InputStream* input, OutputStream* output,
                                             unsigned char const* block, Options offer, short& clientVersion);
    void logIOFailure(CS_Connection* connection, char const* message);

    // The address of the last peer whose negotiation failed with an I/O error; shared by the
    // duplicates, which negotiate on several start threads at once.
    struct LastFailedPeer {
        // True when address differs from the one kept, which it then replaces.
        bool replace(VL_InetAddress const& address);

        std::mutex mutex;
        VL_InetAddress address;
    };

    std::shared_ptr<LastFailedPeer> m_lastFailedPeer;
    unsigned int m_timeout = NegotiationTimeout;
};

} // namespace corvane
