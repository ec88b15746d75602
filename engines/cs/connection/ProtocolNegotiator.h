#pragma once
// Agrees the protocol options with the peer on a freshly opened socket and returns the protocol
// handler that carries the connection from then on.

#include "cs/CS_RCPtr.h"
#include "cs/RCObject.h"
#include "cs/connection/ProtocolOptions.h"

class CS_Connection;
class InputStream;
class OutputStream;

namespace corvane {

class ProtocolHandler;

class ProtocolNegotiator : public RCObject {
public:
    // The connection option bits named below. The peer's reply, not the request, governs a
    // connection.
    using Options = ProtocolOptions;

    // Option bits.
    static constexpr Options kCompression = 0x1;       // zlib streams of 32768 bytes
    static constexpr Options kKeepAlive = 0x2;         // the session's keep-alive pinger
    static constexpr Options kCipherMask = 0xf0;       // cipher choice (0x10, 0x20, 0x40, 0x80)
    static constexpr Options kCipherDES = 0x10;        // on plain TCP: DES-CBC cipher packets
    static constexpr Options kCipher20 = 0x20;
    static constexpr Options kCipher40 = 0x40;
    static constexpr Options kCipher80 = 0x80;
    static constexpr Options kReserved100 = 0x100;     // accepted by both sides, no meaning
    static constexpr Options kSocketTransport = 0x200; // the connection opens a TCP socket
    static constexpr Options kTellSecure = 0x400;      // tell the user the TLS link is secure
    static constexpr Options kBuffered = 0x800;        // 4096-byte buffers and packet framing
    static constexpr Options kTLS = 0x1000;            // TLS transport
    static constexpr Options kPlainTCP = 0x2000;       // plain TCP transport
    static constexpr Options kReserved10000 = 0x10000; // accepted by both sides, no meaning
    static constexpr Options kReserved20000 = 0x20000;
    static constexpr Options kTransportMask = kTLS | kPlainTCP;

    // What the connecting side asks for; a relay connection adds compression.
    static constexpr Options kClientRequest = kPlainTCP | kTLS | kBuffered | kSocketTransport;

    explicit ProtocolNegotiator(Options options) : m_options(options), m_initialOptions(options) {}
    // A duplicate starts from the options its source was built with.
    ProtocolNegotiator(const ProtocolNegotiator& other)
        : RCObject(other), m_options(other.m_initialOptions), m_initialOptions(other.m_initialOptions)
    {
    }
    ProtocolNegotiator& operator=(const ProtocolNegotiator&) = delete;
    ~ProtocolNegotiator() override = default;

    // A new negotiator of the same class for a further connection to the same peer; the caller
    // holds it through a CS_RCPtr.
    virtual ProtocolNegotiator* duplicate() const = 0;

    // Negotiates over the connection's socket streams and returns the initialised handler.
    // data and length (both optional) receive the reply or the bytes received when the peer's
    // options are refused; *length must be at least 8 on entry. Throws on failure.
    virtual CS_RCPtr<ProtocolHandler*> negotiateProtocol(CS_Connection* connection, InputStream* input,
                                                         OutputStream* output, unsigned char* data,
                                                         unsigned long* length) = 0;

    Options getOptions() const { return m_options; }
    Options getInitialOptions() const { return m_initialOptions; }

protected:
    Options m_options;        // what this negotiator sends or offers
    Options m_initialOptions; // what it was constructed with
};

} // namespace corvane
