// Requests that writers queue while another thread holds the bridge's outbound lock: the holder
// sends them in its batch, each whole and in arrival order, and each writer's flush returns once
// the batch carrying its request has gone out (or throws that batch's failure).

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeCarriedRequests.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/bridge/CS_BridgeQueuedRequest.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/MACOSX/MonotonicCondition.h"
#include "tests/cs/support/BridgeFixtures.h"
#include "tests/support/Failures.h"
#include "tests/support/SituationRecorder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A component whose requests travel with the data type it is given, replies with 3.
class Typed : public CS_Component {
public:
    int getDataType(int requestId) const override { return requestId == corvane::ReplyRequestId ? 3 : 2; }
};

// Whether the thread tid of this process sleeps (its state in /proc is S).
bool threadSleeps(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

// One request written and flushed on its own thread; what the flush threw is kept.
class Writer {
public:
    Writer(CS_RCPtr<CS_BridgeChannel*> channel, std::function<void(CS_Channel&)> write)
        : m_channel(channel), m_thread([this, write] {
              m_tid = static_cast<pid_t>(syscall(SYS_gettid));
              m_failure = failureCode([&] {
                  write(*m_channel);
                  m_channel->flush();
              });
              m_done = true;
              m_channel->onRelease();
          })
    {
    }
    ~Writer() { join(); }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool done() const { return m_done.load(); }
    // Whether the writer's thread sleeps now.
    bool sleeps() const { return m_tid.load() != 0 && threadSleeps(m_tid.load()); }
    // -1 when the flush returned.
    int failure()
    {
        join();
        return m_failure;
    }

private:
    CS_RCPtr<CS_BridgeChannel*> m_channel;
    int m_failure = -1;
    std::atomic<bool> m_done{false};
    std::atomic<pid_t> m_tid{0};
    std::thread m_thread;
};

std::function<void(CS_Channel&)> writing(Bytes content)
{
    return [content](CS_Channel& channel) { channel.write(content.data(), static_cast<int>(content.size())); };
}

class BridgeGathering : public BridgeSideTest {
protected:
    void SetUp() override
    {
        BridgeSideTest::SetUp();
        holder = side.bridge->createChannel(5, -1);
    }
    void TearDown() override
    {
        writers.clear();
        holder.reset();
        BridgeSideTest::TearDown();
    }

    // The holder's request reaches the bridge, which gives it the outbound lock until its flush.
    void hold(Bytes const& content)
    {
        holder->write(content.data(), static_cast<int>(content.size()));
        holder->flushOutputBuffer();
        ASSERT_TRUE(side.bridge->isOutboundOwner());
    }

    // A writer on channel id whose request is queued when this returns.
    Writer& queue(int id, std::function<void(CS_Channel&)> write)
    {
        int before = side.bridge->queuedRequests();
        CS_RCPtr<CS_BridgeChannel*> channel = side.bridge->lookupChannel(id);
        if (!channel)
            channel = side.bridge->createChannel(id, -1);
        writers.push_back(std::make_unique<Writer>(channel, write));
        EXPECT_TRUE(eventually([&] { return side.bridge->queuedRequests() == before + 1; }));
        return *writers.back();
    }

    std::vector<SentBatch> sent() { return parseBatches(side.channel->takeSent(), header); }

    CS_RCPtr<CS_BridgeChannel*> holder;
    std::vector<std::unique_ptr<Writer>> writers;
};

TEST_F(BridgeGathering, QueuedRequestsFollowTheHoldersMessagesInItsFinalBatch)
{
    hold({'a', 'b', 'c'});
    Writer& first = queue(7, writing({'d', 'e'}));
    Writer& second = queue(9, writing({'f'}));
    // A queued writer's flush waits for the batch that carries its request.
    EXPECT_FALSE(first.done());
    EXPECT_FALSE(second.done());
    EXPECT_TRUE(side.channel->takeSent().empty());

    holder->flush();
    EXPECT_EQ(first.failure(), -1);
    EXPECT_EQ(second.failure(), -1);
    // The worked batch form: data type, payload size, message count, then each message as
    // marker -41 (57), channel id, length and bytes.
    EXPECT_EQ(side.channel->takeSent(), header + bytes({0x00, 0x0f, 0x03, 0x57, 0x05, 0x03, 'a', 'b', 'c', 0x57, 0x07, 0x02,
                                                        'd', 'e', 0x57, 0x09, 0x01, 'f'}));
    EXPECT_EQ(side.channel->flushes, 1);
    EXPECT_FALSE(side.bridge->isOutboundOwner());
}

// A request of several messages is staged as it would have been appended; one larger than the
// staging room waits for the lock as before and goes in a batch of its own.
TEST_F(BridgeGathering, ARequestOfSeveralMessagesLeavesWholeWithTheBytesItWrote)
{
    struct Case {
        size_t size;
        bool queued;
        std::vector<size_t> lengths;
    };
    for (Case const& c : {Case{10000, true, {4096, 4096, 1808}}, Case{40000, false, {4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 3136}}}) {
        SCOPED_TRACE(c.size);
        side.channel->writeStarts = 0;
        hold({'a'});
        Bytes content = filled(c.size, 3);
        if (c.queued) {
            queue(7, writing(content));
        } else {
            writers.push_back(std::make_unique<Writer>(side.bridge->createChannel(7, -1), writing(content)));
            EXPECT_TRUE(eventually([&] { return side.channel->writeStarts.load() == 2; }));
        }
        holder->flush();
        EXPECT_EQ(writers.back()->failure(), -1);
        std::vector<SentBatch> batches = sent();
        ASSERT_EQ(batches.size(), c.queued ? 1u : 2u);
        std::vector<BatchMessage> const& theirs = batches.back().messages;
        Bytes joined;
        std::vector<size_t> lengths;
        for (size_t i = c.queued ? 1 : 0; i < theirs.size(); ++i) {
            EXPECT_EQ(theirs[i].channel, 7);
            lengths.push_back(theirs[i].bytes.size());
            joined = joined + theirs[i].bytes;
        }
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(joined, content);
        writers.clear();
    }
}

TEST_F(BridgeGathering, AQueuedWriterFailsWithTheBatchThatCarriedItsRequest)
{
    struct Case {
        wchar_t const* name;
        size_t holderBytes;  // the holder's blocks fill the batch so far that the queued request
                             // spills past a partial batch, which leaves before the failure
        bool partLeft;
    };
    for (Case const& c : {Case{L"all in the failed batch", 3, false}, Case{L"part left before", 62 * 4096, true}}) {
        SCOPED_TRACE(c.name);
        side.setPeerBridgeRevision(2);
        hold(filled(c.holderBytes, 1));
        Writer& writer = queue(7, writing(filled(4 * 4096, 2)));
        side.channel->failingFlushes = 1;
        int holderFailure = failureCode([&] { holder->flush(); });
        holder->onRelease();
        EXPECT_NE(holderFailure, -1);
        EXPECT_EQ(writer.failure(), holderFailure);
        side.channel->takeSent();
        // Part of the request at the peer: the channel is released, so that nothing more is
        // read as its continuation. Otherwise the channel serves the next request.
        EXPECT_EQ(side.bridge->lookupChannel(7).isNull(), c.partLeft);
        if (!c.partLeft) {
            Writer again(side.bridge->lookupChannel(7), writing({'x'}));
            EXPECT_EQ(again.failure(), -1);
            EXPECT_EQ(side.channel->takeSent(), header + batchBody(0, 1, batchMessage(7, {'x'})));
        }
        writers.clear();
        holder = side.bridge->createChannel(5, -1);
    }
}

// The holder gives the lock up with requests queued that it never carried: the oldest one's
// writer takes the lock and sends them all.
TEST_F(BridgeGathering, AQueueLeftBehindGoesWithTheNextWriter)
{
    ASSERT_TRUE(side.bridge->lockOutboundResources(0));
    Writer& first = queue(7, writing({'d', 'e'}));
    Writer& second = queue(9, writing({'f'}));
    ASSERT_TRUE(side.bridge->unlockOutboundResources());
    EXPECT_EQ(first.failure(), -1);
    EXPECT_EQ(second.failure(), -1);
    EXPECT_EQ(side.channel->takeSent(), header + batchBody(0, 2, batchMessage(7, {'d', 'e'}) + batchMessage(9, {'f'})));
    EXPECT_EQ(side.channel->flushes, 1);
    EXPECT_EQ(side.bridge->queuedRequests(), 0);
}

TEST_F(BridgeGathering, RequestsOfAnotherDataTypeGoInABatchOfTheirOwn)
{
    CS_RCPtr<Typed*> typed = attachComponent<Typed>(CS_RCPtr<CS_Component*>(side.bridge), 9, L"Test::Typed");
    auto request = [&](int requestId) {
        return [&, requestId](CS_Channel& channel) { channel.writeComponent(CS_RCPtr<CS_Component*>(typed), requestId); };
    };
    holder->writeComponent(CS_RCPtr<CS_Component*>(typed), 0x30);
    holder->flushOutputBuffer();
    queue(7, request(corvane::ReplyRequestId));
    queue(8, request(corvane::ReplyRequestId));
    queue(9, request(0x30));
    holder->flush();
    for (std::unique_ptr<Writer>& writer : writers)
        EXPECT_EQ(writer->failure(), -1);
    std::vector<std::pair<int, std::vector<int>>> seen;
    for (SentBatch const& batch : sent()) {
        std::vector<int> channels;
        for (BatchMessage const& message : batch.messages)
            channels.push_back(message.channel);
        seen.push_back({batch.dataType, channels});
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::vector<int>>>{{2, {5}}, {3, {7, 8}}, {2, {9}}}));
    EXPECT_EQ(side.channel->flushes, 3);
    writers.clear();
    typed->release();
}

TEST_F(BridgeGathering, AStagedRequestTakenBackLeavesNothing)
{
    hold({'a'});
    CS_RCPtr<CS_BridgeChannel*> seven = side.bridge->createChannel(7, -1);
    std::thread abandoning([&] {
        Bytes content = filled(10000, 4);
        seven->write(content.data(), static_cast<int>(content.size()));
        seven->onRelease();
    });
    abandoning.join();
    holder->flush();
    EXPECT_EQ(side.channel->takeSent(), header + batchBody(0, 1, batchMessage(5, {'a'})));
    Writer next(seven, writing({'x'}));
    EXPECT_EQ(next.failure(), -1);
    EXPECT_EQ(side.channel->takeSent(), header + batchBody(0, 1, batchMessage(7, {'x'})));
}

TEST_F(BridgeGathering, AChannelReleasedWhileItsRequestWaitsStillSendsIt)
{
    hold({'a'});
    Writer& writer = queue(7, writing({'d', 'e'}));
    EXPECT_TRUE(side.bridge->lookupChannel(7)->release());
    EXPECT_FALSE(side.bridge->lookupChannel(7));
    holder->flush();
    EXPECT_EQ(writer.failure(), -1);
    EXPECT_EQ(side.channel->takeSent(), header + batchBody(0, 2, batchMessage(5, {'a'}) + batchMessage(7, {'d', 'e'})));
}

// A thread that holds the connection channel's write lock outside the bridge finds the bridge's
// lock claimed by a writer that waits for that very lock: its queued request is taken back after
// a bound and it sends it itself, and the waiting writer follows.
TEST_F(BridgeGathering, AWriterHoldingTheConnectionsLockStopsWaitingForAThreadThatWaitsForIt)
{
    ASSERT_TRUE(side.channel->startWriting(10000));
    Writer waiting(side.bridge->createChannel(9, -1), writing(filled(5000, 6)));
    EXPECT_TRUE(eventually([&] { return side.channel->writeStarts.load() == 2; }));
    CS_RCPtr<CS_BridgeChannel*> seven = side.bridge->createChannel(7, -1);
    seven->write(bytes({'d', 'e'}).data(), 2);
    seven->flush();
    EXPECT_EQ(waiting.failure(), -1);
    std::vector<SentBatch> batches = sent();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].messages.size(), 1u);
    EXPECT_EQ(batches[0].messages[0].channel, 7);
    EXPECT_EQ(batches[1].messages.size(), 2u);
    EXPECT_EQ(batches[1].messages[0].channel, 9);
    side.channel->stopWriting();
}

// Many writers at once, requests of sizes on both sides of the staging room: in the stream of
// batches each request's messages come together, and each channel's bytes arrive in order.
TEST_F(BridgeGathering, ManyWritersKeepEachRequestWholeAndEachChannelInOrder)
{
    constexpr int Requests = 40;
    std::vector<size_t> const sizes = {10, 64, 3000, 4096, 9000, 20000, 40000};
    for (int writers : {8, 32}) {
        SCOPED_TRACE(writers);
        auto sizeOf = [&](int thread, int request) { return sizes[static_cast<size_t>(thread + request) % sizes.size()]; };
        auto contentOf = [&](int thread, int request) {
            return filled(sizeOf(thread, request), static_cast<unsigned char>(thread * 31 + request));
        };
        int const firstId = 11 + 100 * (writers / 32);
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < writers; ++t) {
            CS_RCPtr<CS_BridgeChannel*> channel = side.bridge->createChannel(firstId + t, -1);
            threads.emplace_back([&, t, channel] {
                for (int r = 0; r < Requests; ++r) {
                    Bytes content = contentOf(t, r);
                    if (failureCode([&] {
                            channel->write(content.data(), static_cast<int>(content.size()));
                            channel->flush();
                        }) != -1)
                        ++failures;
                    channel->onRelease();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(failures.load(), 0);

        std::map<int, Bytes> received;
        std::map<int, int> requestOf;
        int current = 0;       // the channel whose request is under way
        size_t remaining = 0;  // its bytes still to come
        for (SentBatch const& batch : sent()) {
            for (BatchMessage const& message : batch.messages) {
                if (remaining == 0) {
                    current = message.channel;
                    remaining = sizeOf(current - firstId, requestOf[current]++);
                }
                ASSERT_EQ(message.channel, current);
                ASSERT_LE(message.bytes.size(), remaining);
                remaining -= message.bytes.size();
                received[current] = received[current] + message.bytes;
            }
        }
        EXPECT_EQ(remaining, 0u);
        for (int t = 0; t < writers; ++t) {
            Bytes expected;
            for (int r = 0; r < Requests; ++r)
                expected = expected + contentOf(t, r);
            EXPECT_EQ(received[firstId + t] == expected, true) << "channel " << firstId + t;
        }
    }
}

// Requests queued while the holder's batch goes out leave with the holder, in a batch of their
// own, without their writers taking the lock; the holder's flush returns after that.
TEST_F(BridgeGathering, RequestsQueuedWhileTheHoldersBatchGoesOutLeaveWithTheHolder)
{
    hold({'a'});
    queue(7, writing({'b'}));
    bool queuedDuringSend = false;
    side.channel->onFlush = [&] {
        if (queuedDuringSend)
            return;
        queuedDuringSend = true;
        queue(9, writing({'c', 'd'}));
    };
    holder->flush();
    side.channel->onFlush = nullptr;
    for (std::unique_ptr<Writer>& writer : writers)
        EXPECT_EQ(writer->failure(), -1);
    EXPECT_EQ(side.channel->takeSent(), header + batchBody(0, 2, batchMessage(5, {'a'}) + batchMessage(7, {'b'})) + header +
                                            batchBody(0, 1, batchMessage(9, {'c', 'd'})));
    // Only the holder took the connection's lock.
    EXPECT_EQ(side.channel->writeStarts.load(), 1);
    EXPECT_EQ(side.bridge->queuedRequests(), 0);
}

// The holder tells every writer of its batch itself: a writer that sleeps is woken even when
// the writer of the request before it never looks at its own outcome.
TEST_F(BridgeGathering, TheHolderWakesEveryWriterOfItsBatch)
{
    using Outcome = CS_BridgeQueuedRequest::Outcome;
    CS_RCPtr<CS_BridgeChannel*> seven = side.bridge->createChannel(7, -1);
    CS_RCPtr<CS_BridgeChannel*> nine = side.bridge->createChannel(9, -1);
    CS_BridgeQueuedRequest first(*seven);
    CS_BridgeQueuedRequest second(*nine);
    first.prepare(0);
    second.prepare(0);
    std::atomic<pid_t> sleeper{0};
    std::atomic<Outcome> seen{Outcome::Waiting};
    std::thread writer([&] {
        sleeper = static_cast<pid_t>(syscall(SYS_gettid));
        timespec deadline = monotonicDeadline(5000);
        seen = second.wait(&deadline);
    });
    ASSERT_TRUE(eventually([&] { return sleeper.load() != 0 && threadSleeps(sleeper.load()); }));
    {
        CS_BridgeCarriedRequests carried;
        carried.add(first, 0);
        carried.add(second, 0);
        carried.sent();
    }
    writer.join();
    EXPECT_EQ(seen.load(), Outcome::Sent);
    EXPECT_EQ(first.lookFor(0), Outcome::Sent);
}

// Many writers queue behind the holder and sleep until the batch that carries their requests has
// gone out: the holder wakes every one of them, none is left asleep, and every request leaves
// once, whole and in the order the writers queued.
TEST_F(BridgeGathering, EveryQueuedWriterSleepsUntilItsBatchIsSentAndIsWokenThen)
{
    constexpr int Queued = 24;
    hold({'a'});
    Bytes expected = batchMessage(5, {'a'});
    for (int w = 0; w < Queued; ++w) {
        Bytes content = filled(static_cast<size_t>(1 + w * 37), static_cast<unsigned char>(w));
        queue(20 + w, writing(content));
        expected = expected + batchMessage(20 + w, content);
    }
    EXPECT_TRUE(eventually([&] {
        for (std::unique_ptr<Writer>& writer : writers) {
            if (!writer->sleeps())
                return false;
        }
        return true;
    })) << "a queued writer waits asleep";
    for (std::unique_ptr<Writer>& writer : writers)
        EXPECT_FALSE(writer->done());
    holder->flush();
    for (std::unique_ptr<Writer>& writer : writers)
        EXPECT_EQ(writer->failure(), -1);
    EXPECT_EQ(side.channel->takeSent(), header + batchBody(0, Queued + 1, expected));
    EXPECT_EQ(side.channel->writeStarts.load(), 1) << "only the holder took the connection's lock";
    EXPECT_EQ(side.bridge->queuedRequests(), 0);
}

// A whole request that finds the lock unclaimed claims it before it waits for the connection's
// write lock (held here outside the bridge): whole requests that come meanwhile queue behind it
// instead of waiting for that lock too, and leave in its batch once it has the lock.
TEST_F(BridgeGathering, WholeRequestsQueueBehindTheFirstWriterThatWaitsForTheConnectionsLock)
{
    ASSERT_TRUE(side.channel->startWriting(10000));
    std::vector<std::unique_ptr<Writer>> waiting;
    waiting.push_back(std::make_unique<Writer>(side.bridge->createChannel(7, -1), writing({'x'})));
    EXPECT_TRUE(eventually([&] { return side.channel->writeStarts.load() == 2; }));
    queue(9, writing({'y', 'z'}));
    queue(11, writing({'w'}));
    EXPECT_EQ(side.channel->writeStarts.load(), 2) << "the queued writers do not wait for the connection's lock";
    side.channel->stopWriting();
    EXPECT_EQ(waiting[0]->failure(), -1);
    for (std::unique_ptr<Writer>& writer : writers)
        EXPECT_EQ(writer->failure(), -1);
    EXPECT_EQ(side.channel->takeSent(),
              header + batchBody(0, 3, batchMessage(7, {'x'}) + batchMessage(9, {'y', 'z'}) + batchMessage(11, {'w'})));
}

}  // namespace
