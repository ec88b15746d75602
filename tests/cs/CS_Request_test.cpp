/*
 * Checks how requests use a channel: CS_OutRequest holds its write lock from construction to
 * release, and CS_InRequest reads headers and strings and keeps the strings. Tree a's component is
 * the sender, tree b's is its twin, and what is flushed on a's channel can be read on b's.
 * Requests are meant to be released explicitly; one that is destroyed without it cleans up and
 * leaves an error code, so those tests clear the last error first. Failed constructions are
 * checked by the code they throw and by what they leave on the channel.
 */
#include <gtest/gtest.h>

#include <string>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "tests/support/Failures.h"
#include "tests/support/TwoTrees.h"

namespace {

// A channel that reports its write lock, so tests can see it is given up.
class LockWatchingChannel : public MemoryChannel {
public:
    bool startWriting(unsigned int ms) override
    {
        // A start adds one while a stop sets depth to 0, so depth tells whether the lock was given
        // up and stops tells how often.
        ++depth;
        return MemoryChannel::startWriting(ms);
    }
    bool stopWriting() override
    {
        ++stops;
        depth = 0;
        return MemoryChannel::stopWriting();
    }
    int depth = 0;
    int stops = 0;
};

class RequestTest : public ::testing::Test {
protected:
    RequestTest()
    {
        twins = trees.addTwins<CS_Component>(5);
        sender = CS_RCPtr<CS_Component*>(twins.first);
        channel = new LockWatchingChannel();
        // The channel needs an owner before a request can open on it; without one the constructor
        // fails with 11030, as a later test shows.
        channel->initialize(trees.a.owner());
    }
    ~RequestTest() override { channel->release(); }

    TwoTrees trees;
    std::pair<CS_RCPtr<CS_Component*>, CS_RCPtr<CS_Component*>> twins;
    CS_RCPtr<CS_Component*> sender;
    CS_RCPtr<LockWatchingChannel*> channel;
};

TEST_F(RequestTest, AbandonedOutRequestRecordsItsIdAndFreesTheLock)
{
    clearLastError();
    {
        // The scope ends without release, so the destructor has to record 11125, give up the lock
        // and tell the channel once.
        CS_OutRequest request(sender, CS_RCPtr<CS_Channel*>(channel), 0x77);
        EXPECT_EQ(channel->depth, 1);
    }
    EXPECT_EQ(lastError(), 11125u);
    EXPECT_EQ(channel->depth, 0);
    EXPECT_EQ(channel->onReleaseCalls(), 1);
}

TEST_F(RequestTest, ReleasingTwiceUnlocksOnceAndTellsTheChannelTwice)
{
    CS_OutRequest request(sender, CS_RCPtr<CS_Channel*>(channel), 0x77);
    request.release();
    request.release();
    // The second release finds no lock to give up, so stops stays at 1, but the channel's release
    // hook runs both times.
    EXPECT_EQ(channel->stops, 1);
    EXPECT_EQ(channel->onReleaseCalls(), 2);
}

TEST_F(RequestTest, InactiveSenderHasNoChannelAndWritesNothing)
{
    // Without an explicit channel the request takes the sender's, and a suspended sender has none.
    // The failure therefore comes before any header byte is written.
    twins.first->onSuspend();
    unsigned int written = trees.a.channel->getBytesWritten();
    EXPECT_EQ(failureCode([&] { CS_OutRequest request(sender, 0x77); }), 11022);
    EXPECT_EQ(trees.a.channel->getBytesWritten(), written);
}

TEST_F(RequestTest, FailedHeaderIsWithdrawnAndTheLockGivenUp)
{
    auto stranger = CS_RCPtr<CS_Component*>(twins.second);
    // This byte is already pending when the header fails, because the stranger belongs to tree b
    // and the channel to tree a. Only the header may be withdrawn: the flush below must still send
    // 0x2A, and nothing else.
    channel->write(0x2A);
    EXPECT_EQ(failureCode([&] { CS_OutRequest request(stranger, CS_RCPtr<CS_Channel*>(channel), 1); }), 11068);
    EXPECT_EQ(channel->depth, 0);
    channel->flush();
    EXPECT_EQ(channel->takeSent(), bytes({0x2A}));
}

TEST_F(RequestTest, ChannelWithoutOwnerOpensNoRequest)
{
    CS_RCPtr<MemoryChannel*> loose(new MemoryChannel());
    EXPECT_EQ(failureCode([&] { CS_OutRequest request(sender, CS_RCPtr<CS_Channel*>(loose), 1); }), 11030);
    EXPECT_EQ(failureCode([&] { CS_InRequest request{CS_RCPtr<CS_Channel*>(loose)}; }), 11030);
    // A null channel gives 11022, which tells it apart from a channel that merely lacks an owner.
    EXPECT_EQ(failureCode([&] { CS_InRequest request{CS_RCPtr<CS_Channel*>()}; }), 11022);
}

TEST_F(RequestTest, ReplyNamesTheReplyingComponent)
{
    CS_RCPtr<CS_Channel*> incoming(trees.b.channel);
    // After 0x40 come the path length 1, the component id 5 and the request id 0x33.
    trees.b.channel->deliver(bytes({0x40, 0x01, 0x05, 0x33}));
    CS_InRequest request(incoming);
    EXPECT_EQ(request.getRequestId(), 0x33);
    EXPECT_EQ(request.getComponent(), CS_RCPtr<CS_Component*>(twins.second));
    // A reply built from the request addresses the same component, so its bytes start with the
    // same path 0x40, 0x01, 0x05. Its own id 0xA0, 0x02 follows, then 0x01 for true.
    CS_OutRequest reply(request);
    reply.channel()->writeBoolean(true);
    reply.execute();
    reply.release();
    request.release();
    EXPECT_EQ(trees.b.channel->takeSent(), bytes({0x40, 0x01, 0x05, 0xA0, 0x02, 0x01}));
}

TEST_F(RequestTest, StringsLiveWithTheRequestAndMoveToTheHeapAfterTwenty)
{
    for (int i = 0; i < 21; ++i)
        trees.a.channel->writeUTF(std::to_wstring(i).c_str());
    trees.a.channel->flush();
    // Given the component and the id directly, the request needs no header on the wire and can
    // start with the strings.
    CS_InRequest request(CS_RCPtr<CS_Channel*>(trees.b.channel), CS_RCPtr<CS_Component*>(twins.second), 1);
    wchar_t* first = request.readUTF();
    for (int i = 1; i < 20; ++i)
        request.readUTF();
    // Twenty strings are read at this point. The next one moves the array of pointers, not the
    // texts, so a pointer returned earlier, such as first, stays valid while one to the array does
    // not stay current.
    wchar_t** inline20 = request.getStringArray();
    request.readUTF();
    EXPECT_NE(request.getStringArray(), inline20);
    EXPECT_EQ(request.getStringCount(), 21);
    EXPECT_EQ(std::wstring(request.getStringArray()[0]), L"0");
    EXPECT_EQ(std::wstring(first), L"0");
    EXPECT_EQ(std::wstring(request.getStringArray()[20]), L"20");
    request.release();
}

TEST_F(RequestTest, CopyingAStringIntoABuffer)
{
    trees.a.channel->writeUTF(L"abc");
    trees.a.channel->writeUTF(L"abcd");
    trees.a.channel->flush();
    CS_InRequest request(CS_RCPtr<CS_Channel*>(trees.b.channel), CS_RCPtr<CS_Component*>(twins.second), 1);
    wchar_t buffer[5];
    // The result counts the characters without the terminator. With room for 5, three characters
    // fit but the four of "abcd" are refused with 3011, although the terminator would make just
    // five.
    EXPECT_EQ(request.readUTF(buffer, 5), 3);
    EXPECT_EQ(std::wstring(buffer), L"abc");
    EXPECT_EQ(failureCode([&] { request.readUTF(buffer, 5); }), 3011);
    EXPECT_EQ(failureCode([&] { request.readUTF(nullptr, 5); }), 3015);
    request.release();
}

TEST_F(RequestTest, UnlockingAFreeWriteLockIsRecordedAndStillStops)
{
    CS_ChannelWriteLock lock;
    // Setting the channel does not take the lock. Unlocking then records 11026, but the stop still
    // reaches the channel.
    lock.setChannel(CS_RCPtr<CS_Channel*>(channel));
    clearLastError();
    lock.unlock();
    EXPECT_EQ(lastSituation(), 11026u);
    EXPECT_EQ(channel->stops, 1);
}

TEST_F(RequestTest, AbandonedInRequestIsRecorded)
{
    clearLastError();
    {
        // Destruction without release is recorded as 11378 and does not throw out of the
        // destructor.
        CS_InRequest request(CS_RCPtr<CS_Channel*>(trees.b.channel), CS_RCPtr<CS_Component*>(twins.second), 0x41);
    }
    EXPECT_EQ(lastError(), 11378u);
}

}  // namespace
