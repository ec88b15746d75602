/*
 * Tests one bridge's channels in both directions against a test channel that stands below the
 * bridge in place of a connection. On the way out, a test writes and flushes a bridge channel,
 * then takes the recorded bytes and splits them into batches to compare data types and message
 * lengths. On the way in, it calls enqueue as a reading thread would, or delivers raw batches for
 * the bridge to dispatch, and watches the ring, the listeners and the shared dispatcher. The
 * fixture's component supplies data types and signals when a request reached it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/MultiChannelRequestDispatcher.h"
#include "cs/connection/CS_LocalConsumerWaits.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/Signal.h"
#include "tests/cs/support/BridgeFixtures.h"
#include "tests/support/Failures.h"
#include "tests/support/SituationRecorder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Upper limit for waits on another thread; a passing test normally gets its signal long before, so
// a large value costs nothing.
constexpr unsigned int Bound = 10000;

// The data type and message lengths of each batch a bridge sent.
struct Sent {
    int dataType;
    std::vector<int> lengths;
    bool operator==(Sent const& other) const { return dataType == other.dataType && lengths == other.lengths; }
};

// Reduces each parsed batch to its data type and message sizes. The contents are dropped, so a
// comparison of the results shows how writes were split and grouped, not which bytes they held.
std::vector<Sent> batchesIn(Bytes sent, Bytes const& header)
{
    std::vector<Sent> out;
    for (SentBatch const& batch : parseBatches(std::move(sent), header)) {
        Sent lengths{batch.dataType, {}};
        for (BatchMessage const& message : batch.messages)
            lengths.lengths.push_back(static_cast<int>(message.bytes.size()));
        out.push_back(lengths);
    }
    return out;
}

// A component under the bridge whose requests travel with the data type it is given.
class Typed : public CS_Component {
public:
    // Replies get 3 and other requests 2 by default, so a request followed by a reply on one
    // channel changes the data type between them.
    int getDataType(int requestId) const override { return requestId == corvane::ReplyRequestId ? 3 : dataType; }
    void processRequest(CS_InRequest& request) override
    {
        // The request is released before the signal, so a test woken by served never races with a
        // request still being handled.
        request.release();
        served.set();
    }

    int dataType = 2;
    Signal served;
};

class BridgeChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CS_ComponentServer::initialize(0, 0);
        reports = std::make_unique<SituationRecorder::Installed>();
        side = BridgeSide::make(5);
        typed = attachComponent<Typed>(CS_RCPtr<CS_Component*>(side.bridge), 9, L"Test::Typed");
        batchHeader = side.header(side.bridge, CS_Bridge::RouteRequests);
    }
    // Undoes SetUp in reverse: the component goes before the bridge it is attached to, and the
    // component server shuts down last, after everything that was created under it.
    void TearDown() override
    {
        typed->release();
        typed.reset();
        side.teardown();
        reports.reset();
        CS_ComponentServer::shutdown();
    }

    std::vector<Sent> sentBatches() { return batchesIn(side.channel->takeSent(), batchHeader); }

    DrainingListener listener;
    std::unique_ptr<SituationRecorder::Installed> reports;
    BridgeSide side;
    CS_RCPtr<Typed*> typed;
    Bytes batchHeader;
};

TEST_F(BridgeChannelTest, LargeBlocksReachTheBridgeInBufferPiecesUnderOneHold)
{
    CS_RCPtr<CS_Channel*> channel = side.bridge->getChannel(true);
    Bytes pending(100, 1);
    Bytes block(10000, 2);
    channel->write(pending.data(), 100);
    channel->write(block.data(), 10000);
    EXPECT_TRUE(side.bridge->isOutboundOwner());
    // The pieces already handed to the bridge stay in its open batch. Holding the outbound lock
    // until flush is what keeps other writers out of that batch.
    EXPECT_TRUE(side.channel->takeSent().empty());
    channel->flush();
    EXPECT_FALSE(side.bridge->isOutboundOwner());
    // The 100 pending bytes leave as a message of their own, then the block is cut at the buffer
    // size: 4096 + 4096 + 1808 = 10000. All four messages share one batch, and the connection is
    // flushed once.
    EXPECT_EQ(sentBatches(), (std::vector<Sent>{{0, {100, 4096, 4096, 1808}}}));
    EXPECT_EQ(side.channel->flushes, 1);
}

// The outbound lock belongs to a thread: a second thread writing on a channel whose request
// another thread holds unflushed waits for that request to end, and each goes out whole.
TEST_F(BridgeChannelTest, AWriterOnAChannelAnotherThreadHoldsWaitsForItsRequestToEnd)
{
    CS_RCPtr<CS_Channel*> channel = side.bridge->getChannel(true);
    Signal held;
    std::thread holder([&] {
        Bytes pending(100, 1);
        Bytes block(10000, 2);
        channel->write(pending.data(), 100);
        channel->write(block.data(), 10000);
        // Set only after the large block has pushed data into the bridge, so the holder surely
        // owns the outbound lock when the main thread starts to write.
        held.set();
        // The other writer has come to the connection's write lock before this request ends.
        EXPECT_TRUE(eventually([&] { return side.channel->writeStarts.load() == 2; }));
        channel->flush();
    });
    EXPECT_EQ(held.wait(Bound), 0u);
    Bytes reply(10000, 3);
    EXPECT_NO_THROW({
        channel->write(reply.data(), 10000);
        channel->flush();
    });
    holder.join();
    EXPECT_FALSE(side.bridge->isOutboundOwner());
    // The holder's batch comes first with its 100-byte message. The second writer had nothing
    // pending, so its 10000 bytes give just three messages, in a separate batch.
    EXPECT_EQ(sentBatches(), (std::vector<Sent>{{0, {100, 4096, 4096, 1808}}, {0, {4096, 4096, 1808}}}));
    EXPECT_EQ(side.channel->flushes, 2);
    EXPECT_TRUE(reports->recorder().withId(static_cast<int>(corvane::msg::NotTheOutboundOwner)).empty());
}

// An empty flush must leave no hold on the outbound lock and must not reach the connection's own
// flush either.
TEST_F(BridgeChannelTest, FlushWithNothingWrittenSendsNothing)
{
    CS_RCPtr<CS_Channel*> channel = side.bridge->getChannel(true);
    channel->flush();
    EXPECT_FALSE(side.bridge->isOutboundOwner());
    EXPECT_TRUE(side.channel->takeSent().empty());
    EXPECT_EQ(side.channel->flushes, 0);
}

TEST_F(BridgeChannelTest, RequestsOfAnotherDataTypeGoInABatchOfTheirOwn)
{
    CS_RCPtr<CS_Channel*> channel = side.bridge->getChannel(true);
    channel->writeComponent(CS_RCPtr<CS_Component*>(typed), 0x30);
    channel->writeInt(1);
    channel->writeComponent(CS_RCPtr<CS_Component*>(typed), corvane::ReplyRequestId);
    channel->flush();
    Bytes request = requestHeader(side.bridge, typed, 0x30) + wireInt(1);
    Bytes reply = requestHeader(side.bridge, typed, corvane::ReplyRequestId);
    // One flush yields two batches because the component answers 2 for request 0x30 and 3 for the
    // reply; a batch carries a single data type.
    EXPECT_EQ(sentBatches(), (std::vector<Sent>{{2, {static_cast<int>(request.size())}}, {3, {static_cast<int>(reply.size())}}}));
}

TEST_F(BridgeChannelTest, RepliesOnChannelsThePeerOpenedTravelAsDataTypeFive)
{
    struct Case {
        int channel;
        unsigned int bridgeId;
        int dataType;
    };
    // The second case changes only the channel id and the third only the bridge id. Both fall back
    // to the component's own 3, so type five depends on the two ids together.
    for (Case c : {Case{0x20000001, 5, 5}, Case{5, 5, 3}, Case{0x20000001, 0x10000001, 3}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.channel << " " << c.bridgeId);
        BridgeSide other = BridgeSide::make(c.bridgeId);
        CS_RCPtr<Typed*> target = attachComponent<Typed>(CS_RCPtr<CS_Component*>(other.bridge), 9, L"Test::Typed");
        CS_RCPtr<CS_BridgeChannel*> channel = other.bridge->createChannel(c.channel, -1);
        channel->writeComponent(CS_RCPtr<CS_Component*>(target), corvane::ReplyRequestId);
        EXPECT_EQ(channel->getDataType(), c.dataType);
        channel->flush();
        target->release();
        other.teardown();
    }
}

TEST_F(BridgeChannelTest, DeliveryIsWrittenAndToldInPieces)
{
    CS_RCPtr<CS_BridgeChannel*> channel = side.bridge->createChannel(7, -1);
    channel->selectListener(&listener);
    Bytes content(40000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<unsigned char>(i * 13);
    // Runs on the test's own thread, so it can return only because the listener empties the ring
    // as it is told of each piece.
    channel->enqueue(40000, content.data(), true);
    // 16384 + 16384 + 7232 = 40000: the listener is told once per piece, not once per delivery.
    EXPECT_EQ(listener.calls(), (std::vector<RecordingListener::Call>{{7, 16384}, {7, 16384}, {7, 7232}}));
    EXPECT_EQ(listener.drained(7), content);
}

TEST_F(BridgeChannelTest, ReleasedChannelTakesNoMoreBytes)
{
    CS_RCPtr<CS_BridgeChannel*> channel = side.bridge->createChannel(7, -1);
    channel->selectListener(&listener);
    EXPECT_TRUE(channel->release());
    Bytes content(10, 1);
    // Bytes for a released channel are dropped quietly: no exception, nothing in the ring and no
    // call to the listener, which has only heard of the close.
    channel->enqueue(10, content.data(), true);
    EXPECT_EQ(channel->unreadRingBytes(), 0);
    EXPECT_TRUE(listener.calls().empty());
    EXPECT_EQ(listener.closed(), std::vector<int>{7});
    EXPECT_FALSE(side.bridge->lookupChannel(7));
}

// The reading side blocks in the ring write until the channel's reader makes room.
TEST_F(BridgeChannelTest, FullRingHoldsTheDeliveryUntilTheReaderMakesRoom)
{
    RecordingListener told;
    CS_RCPtr<CS_BridgeChannel*> channel = side.bridge->createChannel(7, -1);
    channel->selectListener(&told);
    Bytes content(40000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<unsigned char>(i * 5);
    std::thread delivery([&] { channel->enqueue(40000, content.data(), true); });
    // The first piece is in the ring before reading starts. This listener only records calls, so
    // the delivery depends on the read below to finish.
    ASSERT_TRUE(told.waitForCalls(1));
    Bytes read(40000);
    channel->readFully(read.data(), 0, 40000);
    delivery.join();
    EXPECT_EQ(read, content);
    // The listener is a local, while the bridge lives until TearDown; the channel must let go of
    // it before it goes out of scope.
    channel->selectListener(nullptr);
}

// On the thread that reads a connection, a delivery that finds no room in the ring counts as a
// wait for a local consumer in the connection's waits (which the pinger reads) from its start
// until the reader has made room; one that fits, and one on any other thread, count nothing.
TEST_F(BridgeChannelTest, ADeliveryHeldByAFullRingCountsAsTheReadingThreadsWait)
{
    RecordingListener told;
    CS_RCPtr<CS_BridgeChannel*> channel = side.bridge->createChannel(7, -1);
    channel->selectListener(&told);
    CS_LocalConsumerWaits waits;
    // One byte less than the ring's size is the most it takes without waiting, so this delivery
    // fits exactly and the next one has to wait.
    Bytes full(CS_BridgeChannel::RingSize - 1, 1);
    Bytes more(100, 2);
    Bytes read(full.size() + more.size());
    for (bool reading : {true, false}) {
        CS_LocalConsumerWaits::Mark const before = waits.mark();
        auto deliver = [&](Bytes const& bytes) {
            // While this object lives, the calling thread counts as the one reading the
            // connection. It is made inside the lambda because each delivery may run on a
            // different thread.
            std::optional<CS_LocalConsumerWaits::Reading> connection;
            if (reading)
                connection.emplace(waits);
            channel->enqueue(static_cast<int>(bytes.size()), bytes.data(), true);
        };
        deliver(full);
        EXPECT_FALSE(waits.mark().waitedSince(before)) << reading;
        std::thread delivery([&] { deliver(more); });
        ASSERT_TRUE(eventually([&] { return channel->isDeliveryWaitingForRoom(); }));
        EXPECT_EQ(waits.mark().waiting(), reading);
        // Takes both deliveries whole, which frees the waiting thread and leaves the ring empty
        // for the second round.
        channel->readFully(read.data(), 0, static_cast<int>(read.size()));
        delivery.join();
        EXPECT_FALSE(waits.mark().waiting());
        // A wait adds one edge when it starts and one when it ends, hence 2 for the reading thread
        // and 0 for any other.
        EXPECT_EQ(waits.mark().edges - before.edges, reading ? 2u : 0u);
    }
    channel->selectListener(nullptr);
}

TEST_F(BridgeChannelTest, FullRingThatNobodyEmptiesFailsTheBatchAndTheConnectionReadsOn)
{
    side.bridge->setRingWaits({10000, 50});
    // Records calls without reading, so channel 7 never gets room for its 40000 bytes, while
    // channel 9 has a listener that drains.
    RecordingListener told;
    side.bridge->createChannel(7, -1)->selectListener(&told);
    DrainingListener drained;
    side.bridge->createChannel(9, -1)->selectListener(&drained);
    Bytes header = side.header(side.bridge, CS_Bridge::RouteRequests);
    Bytes big(40000, 3);
    Bytes message = wireInt(-41) + wireInt(7) + wireInt(40000) + big;
    Bytes next = wireInt(-41) + wireInt(9) + wireInt(2) + bytes({8, 9});
    // Both batches are queued before either is dispatched. The second is found only if the failed
    // first one was still consumed to its end.
    side.channel->deliver(header + wireInt(2) + wireInt(static_cast<int>(message.size())) + wireInt(1) + message + header +
                          wireInt(2) + wireInt(static_cast<int>(next.size())) + wireInt(1) + next);
    side.channel->dispatchOne();
    EXPECT_TRUE(reports->recorder().hasText(L"Output buffer full timeout."));
    side.channel->dispatchOne();
    EXPECT_EQ(drained.drained(9), bytes({8, 9}));
    for (int id : {7, 9})
        side.bridge->lookupChannel(id)->selectListener(nullptr);
}

TEST_F(BridgeChannelTest, ChannelReleasedWhileItsDeliveryWaitsForRoomDropsTheRest)
{
    // The waits are long here, so it is the release that ends the delivery and not a time-out,
    // which would fail it.
    side.bridge->setRingWaits({10000, Bound});
    RecordingListener told;
    CS_RCPtr<CS_BridgeChannel*> channel = side.bridge->createChannel(7, -1);
    channel->selectListener(&told);
    Bytes full(CS_BridgeChannel::RingSize - 1, 1);
    channel->enqueue(static_cast<int>(full.size()), full.data(), true);
    bool failed = false;
    std::thread delivery([&] {
        Bytes more(100, 2);
        try {
            channel->enqueue(100, more.data(), true);
        } catch (...) {
            // An exception leaving a thread's function would end the process, so it becomes a
            // flag. A plain bool is enough because it is read after the join.
            failed = true;
        }
    });
    EXPECT_TRUE(eventually([&] { return channel->isDeliveryWaitingForRoom(); }));
    channel->release();
    delivery.join();
    EXPECT_FALSE(failed);
}

TEST_F(BridgeChannelTest, ChannelsWithoutListenerAreServedByTheSharedDispatcher)
{
    std::vector<CS_ChannelListener*> listeners;
    for (int id : {11, 12}) {
        CS_RCPtr<CS_BridgeChannel*> channel = side.bridge->createChannel(id, -1);
        Bytes request = requestHeader(side.bridge, typed, 0x30);
        channel->enqueue(static_cast<int>(request.size()), request.data(), true);
        ASSERT_EQ(typed->served.wait(Bound), 0u);
        // Reset for the next round; otherwise the second channel's wait would succeed on the first
        // channel's signal.
        typed->served.reset();
        // Selecting a listener returns the previous one, which shows what the channel was given
        // when bytes arrived and it had none.
        listeners.push_back(channel->selectListener(nullptr));
    }
    EXPECT_NE(dynamic_cast<corvane::MultiChannelRequestDispatcher*>(listeners[0]), nullptr);
    EXPECT_EQ(listeners[0], listeners[1]);
}

// Bytes that arrive after a reply wait has taken its reply were told to the wait alone; once the
// wait's request is released, a channel without a listener of its own hands them to the shared
// dispatcher instead of leaving them in the ring.
TEST_F(BridgeChannelTest, BytesLeftAfterAReplyWaitAreServedOnceItsRequestIsReleased)
{
    CS_RCPtr<CS_BridgeChannel*> channel = side.bridge->createChannel(0, -1);
    // The channel as its own listener is the state during a reply wait, set up here without a real
    // wait.
    channel->selectListener(channel.get());
    Bytes request = requestHeader(side.bridge, typed, 0x30);
    channel->enqueue(static_cast<int>(request.size()), request.data(), true);
    // A wait of zero only polls: nonzero means the request has not been served and its bytes are
    // still held by the channel.
    EXPECT_NE(typed->served.wait(0), 0u);
    // Called directly in place of releasing the wait's request; this step passes the leftover
    // bytes to the dispatcher.
    channel->onRelease();
    EXPECT_EQ(typed->served.wait(Bound), 0u);
    // Released without a listener, the channel is destroyed here and not on the dispatcher.
    EXPECT_NE(channel->selectListener(nullptr), nullptr);
}

}  // namespace
