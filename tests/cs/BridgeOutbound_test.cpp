// The bridge's outbound channel choice: a dedicated outbound channel over a handed-over socket
// takes every batch but the bridge's own (data types 5 and 6), and can be set aside and back.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/bridge/DuplicatedSocketOutputStream.h"
#include "cs/component/CS_ComponentServer.h"
#include "tests/cs/support/BridgeFixtures.h"
#include "tests/support/Failures.h"
#include "tests/support/SituationRecorder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs one bridge against a recording owner's channel and checks which batches reach it. Each test
// sets the routing, pushes one message through send() and compares what side.channel took with
// batch(), or with nothing when the batch should have gone elsewhere or been refused.
class DedicatedOutbound : public ::testing::Test {
protected:
    void SetUp() override
    {
        CS_ComponentServer::initialize(0, 0);
        reports = std::make_unique<SituationRecorder::Installed>();
        side = BridgeSide::make(5);
        channel = side.bridge->createChannel(7, -1);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the channel reference goes before its bridge, and the recorder
        // outlasts both.
        channel.reset();
        side.teardown();
        reports.reset();
        CS_ComponentServer::shutdown();
    }

    // One message of data type dataType as a channel writes it; false when the lock was refused.
    bool send(int dataType)
    {
        if (!side.bridge->lockOutboundResources(dataType))
            return false;
        side.bridge->setBatchDataType(dataType);
        Bytes abc = {'a', 'b', 'c'};
        bool sent = side.bridge->enqueue(channel, abc.data(), 3, true);
        // Unlocking comes first in the expression, so the lock is given up even when enqueue
        // failed.
        return side.bridge->unlockOutboundResources() && sent;
    }

    Bytes batch(int dataType)
    {
        // The size byte counts what follows the message count: marker, channel id 7, length 3 and
        // three letters make 6.
        return side.header(side.bridge, CS_Bridge::RouteRequests) +
               bytes({dataType, 0x06, 0x01, 0x57, 0x07, 0x03, 'a', 'b', 'c'});
    }

    std::unique_ptr<SituationRecorder::Installed> reports;
    BridgeSide side;
    CS_RCPtr<CS_BridgeChannel*> channel;
    DuplicatedSocketInfo socket;
};

TEST_F(DedicatedOutbound, OnlyTheBridgesOwnTrafficStaysOnTheOwnersChannel)
{
    ASSERT_TRUE(side.bridge->setOutboundSocket(&socket, 1));
    struct Case {
        int dataType;
        bool onOwnersChannel;
    };
    for (Case c : {Case{2, false}, Case{3, false}, Case{5, true}, Case{6, true}}) {
        SCOPED_TRACE(c.dataType);
        ASSERT_TRUE(send(c.dataType));
        // takeSent() also empties the record, so each case sees its own batch alone.
        EXPECT_EQ(side.channel->takeSent(), c.onOwnersChannel ? batch(c.dataType) : Bytes());
    }
}

TEST_F(DedicatedOutbound, ASetAsideChannelHoldsBatchesBackUntilItIsRestored)
{
    ASSERT_TRUE(side.bridge->setOutboundSocket(&socket, 1));
    EXPECT_TRUE(side.bridge->enableDefaultRouting());
    EXPECT_FALSE(send(2));
    // The refused send must not leave this thread holding the lock.
    EXPECT_FALSE(side.bridge->isOutboundOwner());
    EXPECT_TRUE(side.channel->takeSent().empty());

    ASSERT_TRUE(side.bridge->setOutboundSocket(nullptr, 0));
    // Type 5 shows on side.channel whether or not a dedicated channel is in use; type 2 would not.
    ASSERT_TRUE(send(5));
    EXPECT_EQ(side.channel->takeSent(), batch(5));
}

TEST_F(DedicatedOutbound, WithoutADedicatedChannelEverythingTakesTheOwnersChannel)
{
    EXPECT_TRUE(side.bridge->enableDefaultRouting());
    ASSERT_TRUE(send(2));
    EXPECT_EQ(side.channel->takeSent(), batch(2));
}

}  // namespace
