#pragma once
// The connecting side of the option negotiation: sends the 8-byte block with this client's
// version and the options it asks for, reads the host's 8-byte reply, and builds and initialises
// the transport handler that the reply selects (plain TCP or TLS).

#include "cs/CS_RCPtr.h"
#include "cs/connection/ProtocolNegotiator.h"
#include "cs/connection/QVPNegotiationBlock.h"

#include <cstdint>

class vlCS_SecurityMsgCourier;

namespace corvane {

class QVPClientNegotiator : public ProtocolNegotiator {
public:
    // The protocol version this client speaks.
    static constexpr short Version = 5;
    // The reply bits this client accepts from a host.
    static constexpr Options AcceptedReplyBits = 0x33ff3;

    // Steps already done; a repeated negotiateProtocol skips them.
    enum Step : std::uint8_t { BlockSent = 0x1, ReplyRead = 0x2, HandlerCreated = 0x4 };

    // The courier (not owned, may be null) is handed to the TLS transport.
    QVPClientNegotiator(Options options, vlCS_SecurityMsgCourier* courier);
    // A fresh negotiator from the source's initial options: no courier, no handler, no steps.
    QVPClientNegotiator(QVPClientNegotiator const& other);
    ~QVPClientNegotiator() override;

    ProtocolNegotiator* duplicate() const override;

    // Negotiates, then initialises the handler and returns it; the handler's initialize throws
    // on as it does. The argument checks throw corvane::Exception with a text before anything
    // is sent; a would-block failure (WouldBlock) is thrown on with the steps kept; every other
    // failure sets the component server's last error as the failure table says and ends in
    // corvane::Exception "Failed to negotiate protocol.". When the reply's options are refused
    // (OptionsRefused) and data and length are given with *length >= 8, the reply is copied to data and
    // *length set to 8.
    CS_RCPtr<ProtocolHandler*> negotiateProtocol(CS_Connection* connection, InputStream* input,
                                                 OutputStream* output, unsigned char* data,
                                                 unsigned long* length) override;

    std::uint8_t getCompletedSteps() const { return m_completedSteps; }
    CS_RCPtr<ProtocolHandler*> getHandler() const;

private:
    void sendBlock(OutputStream* output);
    void readReply(InputStream* input);
    void createHandler(CS_Connection* connection, InputStream* input, OutputStream* output);
    // Call only inside a catch block: the failure table of the steps.
    void handleFailure();

    CS_RCPtr<ProtocolHandler*> m_handler;
    vlCS_SecurityMsgCourier* m_courier; // not owned
    std::uint8_t m_completedSteps = 0;
    unsigned char m_reply[QVPNegotiationBlock::Size] = {}; // the reply as far as it has arrived
    int m_replyCount = 0;
};

} // namespace corvane
