/*
 * Checks one side of a bridge at the byte level: what goes out when channels enqueue data, and
 * what reaches the channels when batches come in. Outbound tests enqueue while holding the
 * outbound lock, then take the sent bytes from the side's memory channel and parse them back into
 * batches. Inbound tests deliver a hand-built request header and batch body, and compare what a
 * draining listener got per channel. Problems are observed through a situation recorder, which
 * keeps its entries until cleared, as does the listener, so the loops reset both between cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/Exception.h"
#include "tests/cs/support/BridgeFixtures.h"
#include "tests/support/Failures.h"
#include "tests/support/SituationRecorder.h"

namespace {

using Bytes = std::vector<unsigned char>;

using Batch = SentBatch;

class BridgeBatches : public BridgeSideTest {
protected:
    // Sends what the channel writes under one hold of the outbound lock.
    void underOneHold(std::function<void()> const& work)
    {
        // If the lock isn't granted, the helper returns here and work never runs, so nothing is
        // enqueued without the hold.
        ASSERT_TRUE(side.bridge->lockOutboundResources(2));
        // The type is set only once the lock is held, and comes out as the first field of an
        // ordinary batch.
        side.bridge->setBatchDataType(2);
        work();
        ASSERT_TRUE(side.bridge->unlockOutboundResources());
    }

    SituationRecorder& reported() { return reports->recorder(); }

    // Outlives the bridge's teardown, whose channels it listens to.
    DrainingListener listener;
};

// ---- outbound ----

TEST_F(BridgeBatches, BatchesHaveTheWorkedByteForms)
{
    CS_RCPtr<CS_BridgeChannel*> five = side.bridge->createChannel(5, -1);
    Bytes abc = {'a', 'b', 'c'};

    underOneHold([&] { EXPECT_TRUE(side.bridge->enqueue(five, abc.data(), 3, true)); });
    // After the request header come data type 2, payload size 6 and message count 1. The payload
    // is the marker 0x57, channel 5, length 3 and the three letters: 1 + 1 + 1 + 3 = 6 bytes.
    EXPECT_EQ(side.channel->takeSent(), header + bytes({0x02, 0x06, 0x01, 0x57, 0x05, 0x03, 'a', 'b', 'c'}));
    EXPECT_EQ(side.channel->flushes, 1);

    // A bridge that never sent a partial batch sends nothing for an empty final flush.
    underOneHold([&] { EXPECT_TRUE(side.bridge->enqueue(five, nullptr, 0, true)); });
    EXPECT_TRUE(side.channel->takeSent().empty());
    // Still the one flush of the first hold: the empty final flush adds neither bytes nor a flush.
    EXPECT_EQ(side.channel->flushes, 1);
}

TEST_F(BridgeBatches, FullBufferGoesOutAsAPartialBatchToAPeerThatAcceptsThem)
{
    // dataTypes holds the type expected of the batch that the full buffer forces out, then that of
    // the batch the final flush sends.
    struct Case {
        short peerRevision;
        std::vector<int> dataTypes;
        int flushesAfterTheFullBuffer;
    };
    // A revision 2 peer gets the full buffer as type 0x10002 without a flush, while a revision 1
    // peer gets an ordinary type 2 batch that is flushed at once.
    for (Case const& c : {Case{2, {0x10002, 2}, 0}, Case{1, {2, 2}, 1}}) {
        SCOPED_TRACE(c.peerRevision);
        side.setPeerBridgeRevision(c.peerRevision);
        // Both cases share one side, so the flush count has to start again from zero.
        side.channel->flushes = 0;
        CS_RCPtr<CS_BridgeChannel*> five = side.bridge->createChannel(5, -1);
        Bytes block = filled(4096, 1);
        underOneHold([&] {
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE(side.bridge->enqueue(five, block.data(), 4096, false));
            // Taken before any enqueue asks for a flush and before the unlock, so these bytes can
            // only have gone out because the buffer filled up. They hold 63 of the 64 blocks; the
            // last one is still waiting in the bridge.
            Bytes sent = side.channel->takeSent();
            if (c.peerRevision == 2) {
                EXPECT_EQ(Bytes(sent.begin() + static_cast<long>(header.size()), sent.begin() + static_cast<long>(header.size()) + 4),
                          bytes({0x80, 0x82, 0x00, 0x02}));
            }
            EXPECT_EQ(side.channel->flushes, c.flushesAfterTheFullBuffer);
            std::vector<Batch> first = parseBatches(sent, header);
            ASSERT_EQ(first.size(), 1u);
            EXPECT_EQ(first[0].dataType, c.dataTypes[0]);
            EXPECT_EQ(first[0].messages.size(), 63u);
            // Carries no data of its own; it only pushes out the 64th block.
            EXPECT_TRUE(side.bridge->enqueue(five, nullptr, 0, true));
        });
        std::vector<Batch> rest = parseBatches(side.channel->takeSent(), header);
        ASSERT_EQ(rest.size(), 1u);
        EXPECT_EQ(rest[0].dataType, c.dataTypes[1]);
        ASSERT_EQ(rest[0].messages.size(), 1u);
        EXPECT_EQ(rest[0].messages[0].bytes, block);
        // The final flush adds one in both cases, giving 1 for revision 2 and 2 for revision 1.
        EXPECT_EQ(side.channel->flushes, c.flushesAfterTheFullBuffer + 1);
    }
}

TEST_F(BridgeBatches, OversizedMessageTravelsAloneAndGivingUpTheLockClosesTheRun)
{
    side.setPeerBridgeRevision(2);
    CS_RCPtr<CS_BridgeChannel*> five = side.bridge->createChannel(5, -1);
    Bytes huge = filled(CS_Bridge::BatchPayloadLimit + 10, 3);
    Bytes sent;
    underOneHold([&] {
        EXPECT_TRUE(side.bridge->enqueue(five, huge.data(), static_cast<int>(huge.size()), true));
        // The flush asked for ends the run at once, with the lock still held.
        sent = side.channel->takeSent();
        EXPECT_EQ(side.channel->flushes, 1);
    });
    // The message goes out as a partial batch of its own, so the run still needs an ordinary batch
    // to end it. With nothing left to send, that batch has size 0 and no messages, and the single
    // flush counted above covers both.
    std::vector<Batch> batches = parseBatches(sent, header);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].dataType, 0x10002);
    ASSERT_EQ(batches[0].messages.size(), 1u);
    EXPECT_EQ(batches[0].messages[0].bytes, huge);
    EXPECT_EQ(batches[1].dataType, 2);
    EXPECT_EQ(batches[1].size, 0);
    EXPECT_TRUE(batches[1].messages.empty());
    EXPECT_TRUE(reported().hasText(L"Obsolete condition encountered."));

    // The bridge's own array is back: the next batch is an ordinary one.
    Bytes abc = {'a', 'b', 'c'};
    underOneHold([&] { EXPECT_TRUE(side.bridge->enqueue(five, abc.data(), 3, true)); });
    EXPECT_EQ(side.channel->takeSent(), header + bytes({0x02, 0x06, 0x01, 0x57, 0x05, 0x03, 'a', 'b', 'c'}));
}

TEST_F(BridgeBatches, UnlockByAThreadThatHoldsNothingLeavesTheHolderInPlace)
{
    // Two holds by the same thread, so two unlocks are needed further down.
    ASSERT_TRUE(side.bridge->lockOutboundResources(2));
    ASSERT_TRUE(side.bridge->lockOutboundResources(2));
    // Starts as true so that the false expected below must come from the call itself; it is read
    // only after the join.
    bool unlockedElsewhere = true;
    std::thread other([&] { unlockedElsewhere = side.bridge->unlockOutboundResources(); });
    other.join();
    EXPECT_FALSE(unlockedElsewhere);
    // The refused unlock is also reported, as situation 11033.
    EXPECT_FALSE(reported().withId(11033).empty());
    EXPECT_TRUE(side.bridge->isOutboundOwner());
    // Re-entry is counted: the nested hold ends without giving the lock up, the outer one gives
    // it up.
    EXPECT_TRUE(side.bridge->unlockOutboundResources());
    EXPECT_TRUE(side.bridge->isOutboundOwner());
    EXPECT_TRUE(side.bridge->unlockOutboundResources());
    EXPECT_FALSE(side.bridge->isOutboundOwner());
}

// ---- inbound ----

class BridgeSplitting : public BridgeBatches, public ::testing::WithParamInterface<int> {
protected:
    // The chunk size is the test parameter and is applied before a test delivers any input.
    void SetUp() override
    {
        BridgeBatches::SetUp();
        side.channel->setChunk(GetParam());
    }

    // A channel under id whose listener takes every byte as it is told of it.
    CS_RCPtr<CS_BridgeChannel*> drainedChannel(int id)
    {
        CS_RCPtr<CS_BridgeChannel*> channel = side.bridge->createChannel(id, -1);
        channel->selectListener(&listener);
        return channel;
    }
};

// Every splitting test runs once per chunk size, so its result must not depend on where the reads
// happen to cut the input.
INSTANTIATE_TEST_SUITE_P(Chunks, BridgeSplitting, ::testing::Values(1, 3, 4096));

TEST_P(BridgeSplitting, MessagesOfOneChannelAreGatheredUntilTheChannelChanges)
{
    drainedChannel(7);
    drainedChannel(9);
    Bytes a = filled(10, 1), b = filled(20, 2), c = filled(30, 3), d = filled(40, 4);
    side.receive(header + batchBody(2, 4, batchMessage(7, a) + batchMessage(7, b) + batchMessage(9, c) + batchMessage(7, d)));
    // The listener is told once per run of messages for one channel, not once per message: a and b
    // make 10 + 20 = 30 bytes, c makes 30, and d makes 40. The return to channel 7 starts a new
    // run, which isn't joined to the first.
    EXPECT_EQ(listener.calls(), (std::vector<RecordingListener::Call>{{7, 30}, {9, 30}, {7, 40}}));
    EXPECT_EQ(listener.drained(7), a + b + d);
    EXPECT_EQ(listener.drained(9), c);
    EXPECT_TRUE(reported().responses() == 0);
}

TEST_P(BridgeSplitting, LargeMessagesPassInStagingPiecesAndRingPieces)
{
    drainedChannel(7);
    Bytes big = filled(40000, 5);
    side.receive(header + batchBody(2, 1, batchMessage(7, big)));
    // 32768 bytes staged, written to the ring as two pieces of 16384; then 7232.
    EXPECT_EQ(listener.calls(), (std::vector<RecordingListener::Call>{{7, 16384}, {7, 16384}, {7, 7232}}));
    EXPECT_EQ(listener.drained(7), big);
}

TEST_P(BridgeSplitting, AChannelThePeerOpensGetsTheListenerRequestTwoNamed)
{
    // The 7 here is the id under which the listener is registered at the root, not a channel id;
    // the request below names it in its first argument.
    side.root->addListener(7, &listener);
    side.receive(side.header(side.bridge, CS_Bridge::SetChannelListener) + wireInt(7) + wireInt(0x100) + wireInt(255));
    Bytes content = filled(100, 9);
    side.receive(header + batchBody(2, 1, batchMessage(0x20000005, content)));
    CS_RCPtr<CS_BridgeChannel*> opened = side.bridge->lookupChannel(0x20000005);
    ASSERT_TRUE(opened);
    // Bytes are filed under the channel they came on, although the listener was named by 7. The
    // channel was never created here, so it got its listener from the request alone.
    EXPECT_EQ(listener.drained(0x20000005), content);
    // This side's channels now come from the block the peer gave.
    CS_RCPtr<CS_BridgeChannel*> own = side.bridge->createChannel(0, -1);
    // Passing 0 lets the bridge choose the id: the server's low id plus the 0x100 from the
    // request's second argument.
    EXPECT_EQ(static_cast<unsigned int>(own->getId()), CS_ComponentServer::getServer()->getLowId() + 0x100);
}

TEST_P(BridgeSplitting, MarkersCarrySequenceNumbersOrStandAlone)
{
    drainedChannel(7);
    // Marker 5 leads a two-byte message for channel 7. Marker 0 has no channel or length after it,
    // yet counts as one of the three messages announced. Marker 3 then leads a one-byte message
    // for the same channel.
    Bytes payload = wireInt(5) + wireInt(7) + wireInt(2) + bytes({1, 2}) + wireInt(0) + wireInt(3) + wireInt(7) +
                    wireInt(1) + bytes({3});
    side.receive(header + batchBody(2, 3, payload));
    // The number going back from 5 to 3 is reported, but the bytes are delivered all the same.
    EXPECT_EQ(listener.drained(7), bytes({1, 2, 3}));
    EXPECT_TRUE(reported().hasText(
        L"The sequence number of this request is 3. The sequence number of the last request was 5."));
}

// What the connection reads after a damaged batch: the batch's payload is passed over, so the
// next request is read from where the peer put it.
TEST_P(BridgeSplitting, DamagedBatchesArePassedOverUpToTheirPayloadSize)
{
    struct Case {
        wchar_t const* name;
        Bytes body;
        int situation;
    };
    Bytes good = filled(8, 6);
    // In the first case, three bytes remain after the one announced message. In the second, the
    // length says 9 while only 3 bytes of payload are left. In the third, the length is -2. In the
    // last two, -41 stands in the marker's place.
    std::vector<Case> cases = {
        {L"payload larger than its messages", batchBody(2, 1, batchMessage(7, good) + bytes({0x40, 0x40, 0x40})), 11122},
        {L"length past the payload", batchBody(2, 1, wireInt(-41) + wireInt(7) + wireInt(9) + bytes({1, 2, 3})), 11114},
        {L"negative length", batchBody(2, 1, wireInt(-41) + wireInt(7) + wireInt(-2) + bytes({1, 2})), 11121},
    };
    drainedChannel(7);
    drainedChannel(9);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        reported().clear();
        listener.forget();
        Bytes next = filled(5, 7);
        // Both requests are queued together, so the second is found only if reading stops exactly
        // at the end of the damaged payload. Reading too little or too much would make its header
        // unreadable.
        side.channel->deliver(header + c.body + header + batchBody(2, 1, batchMessage(9, next)));
        side.channel->dispatchOne();
        EXPECT_FALSE(reported().withId(c.situation).empty());
        side.channel->dispatchOne();
        EXPECT_EQ(listener.drained(9), next);
        EXPECT_FALSE(side.channel->hasInput());
    }
}

TEST_P(BridgeSplitting, IdsThatNameNoChannelCreateNone)
{
    for (int id : {0, -5}) {
        SCOPED_TRACE(id);
        reported().clear();
        // Taken as the first id the bridge will hand out, which lets the check below notice an id
        // used up by the refused message.
        int before = static_cast<int>(CS_ComponentServer::getServer()->getLowId());
        side.receive(header + batchBody(2, 1, batchMessage(id, bytes({1, 2, 3}))));
        EXPECT_FALSE(reported().withId(11021).empty());
        CS_RCPtr<CS_BridgeChannel*> next = side.bridge->createChannel(0, -1);
        EXPECT_FALSE(side.bridge->lookupChannel(id));
        // The first pass expects the low id itself. The second expects one more, because the first
        // pass's own createChannel took an id; a channel made for 0 or -5 would shift these
        // numbers.
        EXPECT_EQ(next->getId(), before + (id == 0 ? 0 : 1));
        EXPECT_FALSE(side.channel->hasInput());
    }
}

// An input that has no more bytes for now: the read would block.
class PausingInput : public InputStream {
public:
    void append(Bytes const& more) { m_bytes.insert(m_bytes.end(), more.begin(), more.end()); }
    unsigned char read() override
    {
        unsigned char byte = 0;
        read(&byte, 0, 1);
        return byte;
    }
    int read(unsigned char* b, int off, int n) override
    {
        // Thrown before the position moves, so a caller can repeat the same read once more bytes
        // are appended.
        if (m_at == m_bytes.size())
            throw corvane::Exception(corvane::msg::WouldBlock, nullptr);
        // Gives at most 3 bytes a call, whatever was asked for, so callers have to cope with short
        // reads.
        int count = std::min(n, std::min(3, static_cast<int>(m_bytes.size() - m_at)));
        std::copy_n(m_bytes.begin() + static_cast<long>(m_at), count, b + off);
        m_at += static_cast<size_t>(count);
        return count;
    }
    int available() override { return static_cast<int>(m_bytes.size() - m_at); }

private:
    Bytes m_bytes;
    size_t m_at = 0;
};

TEST_F(BridgeBatches, ReadThatWouldBlockIsResumedWithoutReadingAnyFieldTwice)
{
    PausingInput input;
    CS_RCPtr<MemoryChannel*> channel(new MemoryChannel());
    channel->initialize(CS_RCPtr<CS_Component*>(side.root), &input);
    side.bridge->createChannel(7, -1)->selectListener(&listener);
    Bytes content = filled(1000, 8);
    Bytes batch = batchBody(2, 2, batchMessage(7, content) + batchMessage(7, bytes({9})));
    // The second message takes 4 bytes, so the last 500 bytes hold it and 496 bytes of the
    // content. The first part therefore ends after 504 of the 1000 content bytes, in the middle of
    // a message.
    size_t cut = batch.size() - 500;
    input.append(Bytes(batch.begin(), batch.begin() + static_cast<long>(cut)));
    {
        // The request is built by hand, so the input starts at the batch body with no header
        // before it. It is destroyed before the second attempt, so progress can't be kept in the
        // request object.
        CS_InRequest request(CS_RCPtr<CS_Channel*>(channel), CS_RCPtr<CS_Component*>(side.bridge), CS_Bridge::RouteRequests);
        EXPECT_THROW(side.bridge->processRequest(request), corvane::Exception);
    }
    // The 504 bytes already read are held back, not passed on, when the read is broken off.
    EXPECT_TRUE(listener.calls().empty());
    input.append(Bytes(batch.begin() + static_cast<long>(cut), batch.end()));
    CS_InRequest again(CS_RCPtr<CS_Channel*>(channel), CS_RCPtr<CS_Component*>(side.bridge), CS_Bridge::RouteRequests);
    side.bridge->processRequest(again);
    // A field read twice or skipped on resuming would shift everything after it, and the content
    // or the closing 9 would no longer match.
    EXPECT_EQ(listener.drained(7), content + bytes({9}));
    EXPECT_TRUE(reported().responses() == 0);
    channel->release();
}

}  // namespace
