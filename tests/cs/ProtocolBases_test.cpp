/*
 * Checks what the two protocol base classes do by themselves, using subclasses that fill in just
 * the pure virtual parts. A duplicated negotiator must go back to the options it was built with,
 * whatever a negotiation has changed since. A handler must refuse to give out a channel, and must
 * drop its connection pointer on release.
 */
#include "cs/component/CS_Channel.h"
#include "cs/connection/ProtocolHandler.h"
#include "cs/connection/ProtocolNegotiator.h"
#include "cs/runtime/Exception.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

namespace {

class FixedNegotiator : public corvane::ProtocolNegotiator {
public:
    using ProtocolNegotiator::ProtocolNegotiator;
    // Relies on the copy constructor, so the test shows which options the base class copies.
    ProtocolNegotiator* duplicate() const override { return new FixedNegotiator(*this); }
    CS_RCPtr<corvane::ProtocolHandler*> negotiateProtocol(CS_Connection*, InputStream*, OutputStream*,
                                                          unsigned char*, unsigned long*) override
    {
        // Moves the current options away from the initial ones; otherwise a copy of either would
        // look the same.
        m_options = 0x2a00;
        return {};
    }
};

class IdleHandler : public corvane::ProtocolHandler {
public:
    using ProtocolHandler::ProtocolHandler;
    void processData() override {}
};

} // namespace

TEST(ProtocolNegotiator, DuplicateStartsFromTheInitialOptions)
{
    FixedNegotiator negotiator(0x3a01);
    negotiator.negotiateProtocol(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(negotiator.getOptions(), 0x2a00u);

    CS_RCPtr<corvane::ProtocolNegotiator*> copy(negotiator.duplicate());
    EXPECT_EQ(copy->getOptions(), 0x3a01u);
    EXPECT_EQ(copy->getInitialOptions(), 0x3a01u);
}

TEST(ProtocolHandler, BaseHasNoChannelAndForgetsItsConnectionOnRelease)
{
    MonitorScope scope;
    // A made-up address that the test merely compares. No connection exists behind it, so nothing
    // may dereference it.
    auto* connection = reinterpret_cast<CS_Connection*>(0x10);
    CS_RCPtr<corvane::ProtocolHandler*> handler(new IdleHandler(connection, nullptr, nullptr, 0x2a00));
    EXPECT_EQ(handler->getOptions(), 0x2a00u);
    try {
        handler->getChannel();
        FAIL() << "the base handler has no channel";
    } catch (const corvane::Exception& e) {
        EXPECT_EQ(e.getMessageCode(), 3022u);
    }
    EXPECT_TRUE(handler->releaseChannel(nullptr));
    // Releasing the channel leaves the connection in place; it is release that clears it.
    EXPECT_EQ(handler->getConnection(), connection);
    handler->release();
    EXPECT_EQ(handler->getConnection(), nullptr);
}
