// Bridges over real connections: a client connection and the accepting side over loopback, each
// with its reading thread, and a bridge on each with the same id.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <thread>
#include <vector>

#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionThread.h"
#include "jutl/Signal.h"
#include "tests/cs/support/BridgeFixtures.h"
#include "tests/support/Failures.h"
#include "tests/support/LoopbackConnections.h"
#include "tests/support/ServingFactory.h"

namespace {

constexpr unsigned int Bound = 10000;

enum : int {
    Note = 0x40,         // thread, sequence and a block of bytes; noted
    Ask = 0x41,          // answered with the value plus one, after a nested request back
    Nested = 0x42,       // sent back by the answerer while the asker waits; noted
    AskSilently = 0x43,  // held at the gate, never answered
    AskAgainInside = 0x44,
    AskLarge = 0x45,  // a note back on the asker's channel when asked for, then a reply of the size asked for
};

// The bytes of a large reply to the asker with value.
unsigned char largeReplyByte(int value, int i)
{
    return static_cast<unsigned char>(value * 3 + i + (i >> 11));
}

// What the twins saw.
struct Journal {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, std::vector<std::pair<int, int>>> notes;  // channel id: (thread, sequence)
    int noted = 0;
    std::vector<std::thread::id> nestedThreads;
    int secondWaitFailure = -1;

    bool waitForNotes(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(Bound), [&] { return noted >= n; });
    }
};

class Twin : public CS_Component {
public:
    void processRequest(CS_InRequest& request) override
    {
        CS_Channel* channel = request.channel();
        switch (request.getRequestId()) {
        case Note: {
            int thread = channel->readInt();
            int sequence = channel->readInt();
            int size = channel->readInt();
            std::vector<unsigned char> block(static_cast<size_t>(size));
            channel->readFully(block.data(), 0, size);
            request.release();
            bool intact = true;
            for (int i = 0; i < size; ++i)
                intact = intact && block[static_cast<size_t>(i)] == static_cast<unsigned char>(thread + sequence + i);
            std::lock_guard<std::mutex> lock(journal->mutex);
            journal->notes[channel->getId()].push_back({thread, intact ? sequence : -1});
            ++journal->noted;
            journal->changed.notify_all();
            return;
        }
        case Ask:
        case AskAgainInside: {
            int value = channel->readInt();
            bool again = request.getRequestId() == AskAgainInside;
            request.release();
            CS_OutRequest nested(CS_RCPtr<CS_Component*>(this), request.getChannel(), again ? AskAgainInside + 0x10 : Nested);
            nested.execute();
            nested.release();
            CS_OutRequest reply(request);
            channel->writeInt(value + 1);
            reply.execute();
            reply.release();
            return;
        }
        case Nested: {
            request.release();
            if (onNested)
                onNested(*channel);
            std::lock_guard<std::mutex> lock(journal->mutex);
            journal->nestedThreads.push_back(std::this_thread::get_id());
            return;
        }
        case AskAgainInside + 0x10: {
            request.release();
            // A second wait on the channel whose wait is running is refused.
            CS_OutRequest inner(CS_RCPtr<CS_Component*>(this), request.getChannel());
            CS_InRequest answer(inner);
            journal->secondWaitFailure = failureCode([&] { channel->waitForReply(inner, answer, Bound); });
            answer.release();
            inner.release();
            return;
        }
        case AskLarge: {
            int value = channel->readInt();
            int size = channel->readInt();
            bool requestBack = channel->readBoolean();
            request.release();
            // A request back on the asker's channel comes first: the waiting thread serves it from
            // the same channel input that then takes the reply.
            std::vector<unsigned char> block(requestBack ? 50000 : 0);
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<unsigned char>(value + 0 + static_cast<int>(i));
            if (requestBack) {
                CS_OutRequest note(CS_RCPtr<CS_Component*>(this), request.getChannel(), Note);
                note.channel()->writeInt(value);
                note.channel()->writeInt(0);
                note.channel()->writeInt(static_cast<int>(block.size()));
                note.channel()->write(block.data(), static_cast<int>(block.size()));
                note.execute();
                note.release();
            }
            std::vector<unsigned char> reply(static_cast<size_t>(size));
            for (int i = 0; i < size; ++i)
                reply[static_cast<size_t>(i)] = largeReplyByte(value, i);
            CS_OutRequest out(request);
            channel->writeInt(size);
            channel->write(reply.data(), size);
            out.execute();
            out.release();
            return;
        }
        case AskSilently:
            request.release();
            entered.set();
            gate.wait(Bound);
            return;
        default:
            CS_Component::processRequest(request);
        }
    }

    Journal* journal = nullptr;
    std::function<void(CS_Channel&)> onNested;  // run where Nested is served
    Signal entered;
    Signal gate;
};

class BridgeConnections : public ::testing::Test {
protected:
    void SetUp() override
    {
        CS_ComponentServer::initialize(0, 0);
        host = std::make_unique<LoopbackHost>();
        client = CS_Connection::create();
        client->connect(L"127.0.0.1", host->port(),
                        CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00)));
        server = host->next();
        ASSERT_TRUE(server);
        for (auto [connection, bridge, twin] : {std::tuple{&client, &clientBridge, &clientTwin},
                                                std::tuple{&server, &serverBridge, &serverTwin}}) {
            *bridge = attachComponent<CS_Bridge>(CS_RCPtr<CS_Component*>(*connection), 5, CS_Bridge::m_className,
                                                 CS_Bridge::m_className);
            *twin = attachComponent<Twin>(CS_RCPtr<CS_Component*>(*bridge), 9, L"Test::Twin");
            (*twin)->journal = &journal;
        }
        serverBridge->setChannelListenerFactory(&factory);
    }
    void TearDown() override
    {
        serverTwin->gate.set();
        for (CS_RCPtr<Twin*>* twin : {&clientTwin, &serverTwin}) {
            if (*twin)
                (*twin)->release();
            twin->reset();
        }
        for (CS_RCPtr<CS_Bridge*>* bridge : {&clientBridge, &serverBridge}) {
            if (*bridge)
                (*bridge)->release();
            bridge->reset();
        }
        destroyAndWait(client);
        server.reset();
        host.reset();
        factory.stop();
        CS_ComponentServer::shutdown();
    }

    // Asks the server's twin on the calling thread and returns its answer.
    int ask(int request, int value, unsigned int ms = Bound)
    {
        CS_OutRequest out(CS_RCPtr<CS_Component*>(clientTwin), request);
        out.channel()->writeInt(value);
        CS_InRequest reply(out);
        out.execute(reply, static_cast<int>(ms));
        int answer = out.channel()->readInt();
        reply.release();
        out.release();
        return answer;
    }

    // Asks on the calling thread and returns the code the wait fails with (-1 when it does not).
    int askFailure(int request, int value, unsigned int ms = Bound)
    {
        CS_OutRequest out(CS_RCPtr<CS_Component*>(clientTwin), request);
        out.channel()->writeInt(value);
        CS_InRequest reply(out);
        int code = failureCode([&] { out.execute(reply, static_cast<int>(ms)); });
        reply.release();
        out.release();
        return code;
    }

    Journal journal;
    ServingFactory factory;
    std::unique_ptr<LoopbackHost> host;
    CS_RCPtr<CS_Connection*> client;
    CS_RCPtr<CS_Connection*> server;
    CS_RCPtr<CS_Bridge*> clientBridge;
    CS_RCPtr<CS_Bridge*> serverBridge;
    CS_RCPtr<Twin*> clientTwin;
    CS_RCPtr<Twin*> serverTwin;
};

TEST_F(BridgeConnections, ManyThreadsWriteThroughTheirOwnChannelsWhileThePeerSplitsTheBatches)
{
    constexpr int Threads = 8;
    constexpr int Requests = 150;
    std::vector<std::thread> writers;
    std::vector<int> channelIds(Threads);
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([&, t] {
            channelIds[static_cast<size_t>(t)] = clientBridge->getChannel(true)->getId();
            for (int s = 0; s < Requests; ++s) {
                // Sizes from a few bytes to blocks that span several batch messages and rings.
                int size = (s * 997 + t * 131) % (s % 10 == 0 ? 40000 : 3000);
                std::vector<unsigned char> block(static_cast<size_t>(size));
                for (int i = 0; i < size; ++i)
                    block[static_cast<size_t>(i)] = static_cast<unsigned char>(t + s + i);
                CS_OutRequest out(CS_RCPtr<CS_Component*>(clientTwin), Note);
                out.channel()->writeInt(t);
                out.channel()->writeInt(s);
                out.channel()->writeInt(size);
                out.channel()->write(block.data(), size);
                out.execute();
                out.release();
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    ASSERT_TRUE(journal.waitForNotes(Threads * Requests));
    std::lock_guard<std::mutex> lock(journal.mutex);
    EXPECT_EQ(journal.notes.size(), static_cast<size_t>(Threads));
    for (int t = 0; t < Threads; ++t) {
        std::vector<std::pair<int, int>> const& seen = journal.notes[channelIds[static_cast<size_t>(t)]];
        ASSERT_EQ(seen.size(), static_cast<size_t>(Requests)) << "thread " << t;
        for (int s = 0; s < Requests; ++s)
            EXPECT_EQ(seen[static_cast<size_t>(s)], std::make_pair(t, s)) << "thread " << t;
    }
}

// Replies from a few bytes to several rings' and overflows' worth, to threads that wait for them
// at once on channels of their own, each reply preceded by a request back that its waiter
// serves: each reply arrives whole and in order at its own waiter, the requests back arrive
// intact, and batches carry the channels' messages interleaved.
TEST_F(BridgeConnections, RepliesLargerThanTheRingArriveWholeAtTheirWaitersWhileOtherChannelsInterleave)
{
    constexpr int Threads = 4;
    constexpr int Asks = 6;
    int const sizes[] = {70000, 300000, 40000, 1, 600000, 32767};
    std::vector<std::thread> askers;
    std::vector<int> channelIds(Threads);
    std::atomic<int> whole{0};
    for (int t = 0; t < Threads; ++t) {
        askers.emplace_back([&, t] {
            channelIds[static_cast<size_t>(t)] = clientBridge->getChannel(true)->getId();
            for (int a = 0; a < Asks; ++a) {
                int const value = t * 16 + a;
                int const size = sizes[(a + t) % Asks];
                CS_OutRequest out(CS_RCPtr<CS_Component*>(clientTwin), AskLarge);
                out.channel()->writeInt(value);
                out.channel()->writeInt(size);
                out.channel()->writeBoolean(true);
                CS_InRequest reply(out);
                out.execute(reply, static_cast<int>(Bound));
                int const count = out.channel()->readInt();
                std::vector<unsigned char> got(static_cast<size_t>(std::max(count, 0)));
                out.channel()->readFully(got.data(), 0, static_cast<int>(got.size()));
                reply.release();
                out.release();
                bool intact = count == size;
                for (int i = 0; intact && i < size; ++i)
                    intact = got[static_cast<size_t>(i)] == largeReplyByte(value, i);
                if (intact)
                    ++whole;
                else
                    ADD_FAILURE() << "reply " << a << " of thread " << t << " (" << size << " bytes)";
            }
        });
    }
    for (std::thread& asker : askers)
        asker.join();
    EXPECT_EQ(whole.load(), Threads * Asks);
    std::lock_guard<std::mutex> lock(journal.mutex);
    for (int t = 0; t < Threads; ++t) {
        std::vector<std::pair<int, int>> const& seen = journal.notes[channelIds[static_cast<size_t>(t)]];
        ASSERT_EQ(seen.size(), static_cast<size_t>(Asks)) << "thread " << t;
        for (int a = 0; a < Asks; ++a)
            EXPECT_EQ(seen[static_cast<size_t>(a)], std::make_pair(t * 16 + a, 0)) << "thread " << t;
    }
}

// A component that hands its channel back in the middle of a request gives up the bridge's
// outbound lock, and what it wrote of the request is taken back: the peer never sees half a
// request, and the channel's next request arrives whole.
TEST_F(BridgeConnections, RequestAbandonedMidWriteNeverReachesThePeer)
{
    auto note = [&](CS_Channel* channel, int thread, int sequence, int size) {
        std::vector<unsigned char> block(static_cast<size_t>(size));
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>(static_cast<size_t>(thread + sequence) + i);
        channel->writeInt(thread);
        channel->writeInt(sequence);
        channel->writeInt(size);
        channel->write(block.data(), size);
    };
    CS_RCPtr<CS_Channel*> channel = clientTwin->getChannel(true);
    // Half of it has reached the bridge's batch, or none of it has left the channel.
    for (int size : {5000, 100}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(clientTwin->prepareRequest(channel, Note));
        note(channel, 3, 0, size);
        EXPECT_EQ(clientBridge->isOutboundOwner(), size > CS_Channel::BufferSize);
        EXPECT_TRUE(clientTwin->releaseChannel(channel));
        EXPECT_FALSE(clientBridge->isOutboundOwner());
    }
    {
        CS_OutRequest out(CS_RCPtr<CS_Component*>(clientTwin), Note);
        note(out.channel(), 3, 1, 5000);
        out.execute();
        out.release();
    }
    int otherId = 0;
    std::thread other([&] {
        CS_OutRequest out(CS_RCPtr<CS_Component*>(clientTwin), Note);
        otherId = out.channel()->getId();
        note(out.channel(), 4, 0, 5000);
        out.execute();
        out.release();
    });
    other.join();
    ASSERT_TRUE(journal.waitForNotes(2));
    std::lock_guard<std::mutex> lock(journal.mutex);
    EXPECT_EQ(journal.notes[channel->getId()], (std::vector<std::pair<int, int>>{{3, 1}}));
    EXPECT_EQ(journal.notes[otherId], (std::vector<std::pair<int, int>>{{4, 0}}));
}

// A request written while another of the same thread is under way (a handler's reply, a report)
// holds the outbound lock one level deeper; its end leaves the outer request's hold in place, so
// no other writer comes between the outer request's pieces.
TEST_F(BridgeConnections, NestedRequestOnTheSameThreadLeavesTheOuterHoldInPlace)
{
    auto block = [](int thread, int sequence, int size) {
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(static_cast<size_t>(thread + sequence) + i);
        return bytes;
    };
    CS_RCPtr<CS_BridgeChannel*> second = clientBridge->createChannel(0, -1);
    CS_OutRequest outer(CS_RCPtr<CS_Component*>(clientTwin), Note);
    std::vector<unsigned char> big = block(1, 0, 9000);
    outer.channel()->writeInt(1);
    outer.channel()->writeInt(0);
    outer.channel()->writeInt(9000);
    outer.channel()->write(big.data(), 5000);
    ASSERT_TRUE(clientBridge->isOutboundOwner());
    {
        CS_OutRequest inner(CS_RCPtr<CS_Component*>(clientTwin), CS_RCPtr<CS_Channel*>(second), Note);
        std::vector<unsigned char> small = block(2, 0, 10);
        inner.channel()->writeInt(2);
        inner.channel()->writeInt(0);
        inner.channel()->writeInt(10);
        inner.channel()->write(small.data(), 10);
        inner.execute();
        inner.release();
    }
    EXPECT_TRUE(clientBridge->isOutboundOwner());
    bool othersGotTheLock = true;
    std::thread other([&] {
        CS_RCPtr<CS_Channel*> connection = client->getChannel(true);
        othersGotTheLock = connection->startWriting(0);
        if (othersGotTheLock)
            connection->stopWriting();
    });
    other.join();
    EXPECT_FALSE(othersGotTheLock);
    outer.channel()->write(big.data() + 5000, 4000);
    outer.execute();
    outer.release();
    EXPECT_FALSE(clientBridge->isOutboundOwner());
    ASSERT_TRUE(journal.waitForNotes(2));
    std::lock_guard<std::mutex> lock(journal.mutex);
    EXPECT_EQ(journal.notes[outer.channel()->getId()], (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(journal.notes[second->getId()], (std::vector<std::pair<int, int>>{{2, 0}}));
}

TEST_F(BridgeConnections, WaitingThreadServesTheRequestsThatArriveBeforeItsReply)
{
    EXPECT_EQ(ask(Ask, 41), 42);
    std::lock_guard<std::mutex> lock(journal.mutex);
    EXPECT_EQ(journal.nestedThreads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

// The reply follows the nested request that the waiting thread serves; while that thread is
// still inside the nested request with the reply in the ring, a reader on another thread (as the
// shared dispatcher, told of bytes of an earlier request) finds nothing to read.
TEST_F(BridgeConnections, AnotherReaderFindsNothingWhileAThreadWaitsForItsReply)
{
    int seenByAnother = -1;
    int seenByWaiter = -1;
    int channelId = 0;
    clientTwin->onNested = [&](CS_Channel& channel) {
        auto& bridged = static_cast<CS_BridgeChannel&>(channel);
        channelId = bridged.getId();
        // Nothing tells the test of the reply's arrival: look until the channel holds it (read
        // with the nested request, or still in the ring), bounded.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Bound);
        while (bridged.bufferedInputBytes() + bridged.unreadRingBytes() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        std::thread([&] { seenByAnother = channel.available(); }).join();
        seenByWaiter = channel.available();
    };
    EXPECT_EQ(ask(Ask, 41), 42);
    EXPECT_EQ(seenByAnother, 0);
    EXPECT_GT(seenByWaiter, 0);

    // Once the wait's request is released, every thread sees the channel's bytes again.
    CS_RCPtr<CS_BridgeChannel*> channel = clientBridge->lookupChannel(channelId);
    ASSERT_TRUE(channel);
    unsigned char const bytes[3] = {1, 2, 3};
    channel->enqueue(3, bytes, false);
    std::thread([&] { seenByAnother = channel->available(); }).join();
    EXPECT_EQ(seenByAnother, 3);
}

TEST_F(BridgeConnections, SecondWaitOnTheChannelIsRefusedAndTheFirstGoesOn)
{
    EXPECT_EQ(ask(AskAgainInside, 7), 8);
    EXPECT_EQ(journal.secondWaitFailure, 11010);
    // The wait's end restored the channel's listener: later requests are served again.
    EXPECT_EQ(ask(Ask, 1), 2);
}

TEST_F(BridgeConnections, AFactoryAskedOfTheBridgeAndAChannelThePeerOpensTakeTheLocksInOneOrder)
{
    // The peer's request opens a channel on the server's bridge (the channel map's lock, then the
    // listener factory's); a class factory asked of the same bridge holds the bridge's own lock
    // while its peer request makes a channel (the bridge's lock, then the map's). Both orders in
    // one process are the inversion ThreadSanitizer reports.
    EXPECT_EQ(ask(Ask, 1), 2);
    CS_RCPtr<CS_ClassFactory*> made = serverBridge->getClassFactory(CS_Bridge::m_className, CS_Bridge::m_className, true);
    EXPECT_TRUE(made);
    EXPECT_EQ(ask(Ask, 3), 4);
}

TEST_F(BridgeConnections, WaitWithoutReplyEndsAfterItsTimeOut)
{
    EXPECT_EQ(askFailure(AskSilently, 1, 100), 11126);
    EXPECT_EQ(CS_ComponentServer::getLastError(), 19);
    serverTwin->gate.set();
}

TEST_F(BridgeConnections, ChannelReleasedDuringAWaitFailsTheWaitAndIsDestroyedWithItsRequest)
{
    std::atomic<int> code{0};
    std::atomic<int> channelId{0};
    std::thread waiter([&] {
        channelId = clientBridge->getChannel(true)->getId();
        code = askFailure(AskSilently, 1);
    });
    ASSERT_EQ(serverTwin->entered.wait(Bound), 0u);
    CS_RCPtr<CS_BridgeChannel*> channel = clientBridge->lookupChannel(channelId);
    ASSERT_TRUE(channel);
    EXPECT_TRUE(channel->release());
    waiter.join();
    EXPECT_EQ(code, 11017);
    EXPECT_FALSE(clientBridge->lookupChannel(channelId));
    EXPECT_FALSE(channel->getOwner());
}

// A channel released in the middle of a reply larger than its input can hold: the reading
// thread, waiting for room for the rest, lets the rest go; the waiter, part way through the reply,
// fails its next read instead of reading freed memory or hanging; and the replies of many other
// channels before and after arrive whole, so that none is lost to the released one.
TEST_F(BridgeConnections, ChannelReleasedMidReplyLosesNoOtherReply)
{
    constexpr int Threads = 4;
    int const sizes[] = {40000, 100000, 300000};
    auto askAround = [&](int round) {
        std::atomic<int> whole{0};
        std::vector<std::thread> askers;
        for (int t = 0; t < Threads; ++t) {
            askers.emplace_back([&, t] {
                for (int a = 0; a < 3; ++a) {
                    int const value = round * 64 + t * 8 + a;
                    int const size = sizes[(a + t) % 3];
                    bool intact = false;
                    int const failure = failureCode([&] {
                        CS_OutRequest out(CS_RCPtr<CS_Component*>(clientTwin), AskLarge);
                        out.channel()->writeInt(value);
                        out.channel()->writeInt(size);
                        out.channel()->writeBoolean(false);
                        CS_InRequest reply(out);
                        out.execute(reply, static_cast<int>(Bound));
                        intact = out.channel()->readInt() == size;
                        std::vector<unsigned char> got(static_cast<size_t>(size));
                        out.channel()->readFully(got.data(), 0, size);
                        reply.release();
                        out.release();
                        for (int i = 0; intact && i < size; ++i)
                            intact = got[static_cast<size_t>(i)] == largeReplyByte(value, i);
                    });
                    whole += failure == -1 && intact ? 1 : 0;
                }
            });
        }
        for (std::thread& asker : askers)
            asker.join();
        return whole.load();
    };
    ASSERT_EQ(askAround(0), Threads * 3);

    constexpr int ReplySize = 600000;
    constexpr int ReadFirst = 1000;
    std::atomic<int> channelId{0};
    std::atomic<int> tailFailure{-2};
    std::atomic<int> againFailure{-2};
    std::atomic<int> againAnswer{0};
    Signal partRead;
    Signal released;
    std::thread waiter([&] {
        channelId = clientBridge->getChannel(true)->getId();
        CS_OutRequest out(CS_RCPtr<CS_Component*>(clientTwin), AskLarge);
        out.channel()->writeInt(1);
        out.channel()->writeInt(ReplySize);
        out.channel()->writeBoolean(false);
        CS_InRequest reply(out);
        out.execute(reply, static_cast<int>(Bound));
        int const count = out.channel()->readInt();
        std::vector<unsigned char> got(static_cast<size_t>(std::max(count, ReadFirst)));
        out.channel()->readFully(got.data(), 0, ReadFirst);
        partRead.set();
        released.wait(Bound);
        tailFailure = failureCode([&] { out.channel()->readFully(got.data(), ReadFirst, count - ReadFirst); });
        reply.release();
        out.release();
        // The same thread asks again, on a channel of its own that takes requests.
        againFailure = failureCode([&] { againAnswer = ask(Ask, 41); });
    });
    ASSERT_EQ(partRead.wait(Bound), 0u);
    CS_RCPtr<CS_BridgeChannel*> channel = clientBridge->lookupChannel(channelId);
    ASSERT_TRUE(channel);
    // The reply fills the channel's ring and overflow while its waiter reads no more.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Bound);
    while (!channel->isDeliveryWaitingForRoom() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(channel->isDeliveryWaitingForRoom());
    EXPECT_TRUE(channel->release());
    released.set();
    waiter.join();
    EXPECT_NE(tailFailure.load(), -1);
    EXPECT_EQ(againFailure.load(), -1);
    EXPECT_EQ(againAnswer.load(), 42);
    EXPECT_FALSE(clientBridge->lookupChannel(channelId));
    EXPECT_FALSE(channel->getOwner());
    channel.reset();

    EXPECT_EQ(askAround(1), Threads * 3);
}

// Without a reading thread the waiting thread reads the connection itself; a host that says
// nothing ends the wait at its time-out, not at the host's next bytes.
// Without a reading thread the waiting thread reads the connection itself and delivers into its
// own channel: a reply larger than the ring must not wait for room that only this thread could
// make.
TEST_F(BridgeConnections, OneWayWaitTakesAReplyLargerThanTheRing)
{
    clientBridge->setRingWaits({Bound, 1000});
    CS_RCPtr<CS_ConnectionThread*> thread = client->getReadingThread();
    ASSERT_TRUE(client->stopReadingThread());
    server->isConnected(2000);
    waitForReadingThread(thread);
    ASSERT_EQ(client->getMode(), CS_Connection::Simplex);
    int const size = 100000;
    CS_OutRequest out(CS_RCPtr<CS_Component*>(clientTwin), AskLarge);
    out.channel()->writeInt(7);
    out.channel()->writeInt(size);
    out.channel()->writeBoolean(false);
    CS_InRequest reply(out);
    ASSERT_EQ(failureCode([&] { out.execute(reply, 5000); }), -1);
    ASSERT_EQ(out.channel()->readInt(), size);
    std::vector<unsigned char> got(size);
    out.channel()->readFully(got.data(), 0, size);
    reply.release();
    out.release();
    for (int i = 0; i < size; ++i)
        ASSERT_EQ(got[static_cast<size_t>(i)], largeReplyByte(7, i)) << i;
}

TEST_F(BridgeConnections, OneWayWaitEndsAtItsTimeOutAgainstASilentPeer)
{
    CS_RCPtr<CS_ConnectionThread*> thread = client->getReadingThread();
    ASSERT_TRUE(client->stopReadingThread());
    // A ping from the host gets the stopping thread out of its read.
    server->isConnected(2000);
    waitForReadingThread(thread);
    ASSERT_EQ(client->getMode(), CS_Connection::Simplex);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(askFailure(AskSilently, 1, 300), 11126);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(Bound));
}

}  // namespace
