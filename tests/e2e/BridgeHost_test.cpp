// Our client's bridge against the bridge peer of the independent Python host: threads that each
// write through their own channel over one connection (plain TCP, framed), and a channel whose
// reader stops, whose full ring holds the connection until the reader drains it.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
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
#include "cs/connection/QVPClientNegotiator.h"
#include "tests/e2e/support/BridgeClient.h"
#include "tests/e2e/support/HostSide.h"
#include "tests/e2e/support/PatternRequests.h"
#include "tests/e2e/support/PythonHost.h"
#include "tests/support/TwoTrees.h"

namespace {

// The host bridge's requests (tests/host/qvphost/bridge.py) besides ASK.
constexpr int Flood = 0x43;
constexpr int Data = 0x44;

// Hears of bytes and reads none of them.
class IdleListener : public CS_ChannelListener {
public:
    void dataAvailable(CS_Channel*, int) override {}
    bool channelClosed(CS_Channel*) override { return false; }
};

// Gives each test its own Python host, a connection to it, a bridge on that connection and an
// asker on the bridge. A fatal failure in SetUp skips the test body, but TearDown still runs, so
// it can meet a set-up that stopped halfway.
class BridgeAgainstHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        CS_ComponentServer::initialize(0, 0);
        host = std::make_unique<PythonHost>(std::vector<std::string>{"--offer", "0x2a00", "--bridge"});
        client = CS_Connection::create();
        client->connect(L"127.0.0.1", host->port(),
                        CS_RCPtr<corvane::ProtocolNegotiator*>(new corvane::QVPClientNegotiator(0x3a00, nullptr)));
        CS_RCPtr<CS_ClassFactory*> factory = client->getClassFactory(CS_Bridge::m_className, CS_Bridge::m_className, true);
        // The cast gives null when the factory makes another class, which the assertion below
        // turns into a fatal failure before the asker is attached.
        bridge = CS_RCPtr<CS_Bridge*>(dynamic_cast<CS_Bridge*>(factory->newInstance(0).get()));
        ASSERT_TRUE(bridge);
        ASSERT_FALSE(host->next("product").empty());
        asker = attachComponent<PatternAsker>(CS_RCPtr<CS_Component*>(bridge), 9, L"Test::Asker");
    }
    void TearDown() override
    {
        // The client side ends first, while the host still runs; the host's violations are read
        // before it is destroyed, and the component server goes last.
        ours.end();
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(host->violations().empty()) << host->violations().front();
        host.reset();
        CS_ComponentServer::shutdown();
    }

    bool ask(int sequence, int size, unsigned int ms = Generous) { return asker->ask(sequence, size, ms); }

    std::unique_ptr<PythonHost> host;
    BridgeClient ours;
    // These three are references into ours: what SetUp assigns through the short names is what
    // ours holds and ends in TearDown.
    CS_RCPtr<CS_Connection*>& client = ours.connection;
    CS_RCPtr<CS_Bridge*>& bridge = ours.bridge;
    CS_RCPtr<PatternAsker*>& asker = ours.asker;
};

TEST_F(BridgeAgainstHost, SixteenThreadsEachOnItsOwnChannelLoseAndReorderNothing)
{
    constexpr int Threads = 16;
    constexpr int Requests = 1000;
    constexpr int Sizes[] = {1, 17, 300, 2000, 4096};
    std::atomic<int> wrong{0};
    std::vector<int> channels(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread writes only its own element, and the vector is read after the joins, so
            // it needs no lock.
            channels[static_cast<size_t>(t)] = bridge->getChannel(true)->getId();
            for (int sequence = 1; sequence <= Requests; ++sequence) {
                // Every 50th request asks for 65536 bytes, more than a 32 KB ring holds. The
                // others are staggered by thread: at sequence 1, thread 0 takes Sizes[1], 17
                // bytes, while thread 3 takes Sizes[4], 4096.
                int size = sequence % 50 == 0 ? 65536 : Sizes[(sequence + t) % 5];
                if (!ask(sequence, size))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    std::sort(channels.begin(), channels.end());
    // The ids are sorted, so equal ones are neighbours; std::unique returns the end only if it
    // found no duplicate.
    EXPECT_EQ(std::unique(channels.begin(), channels.end()), channels.end()) << "one channel per thread";
}

TEST_F(BridgeAgainstHost, FullRingHoldsTheConnectionUntilItsReaderDrainsIt)
{
    constexpr int Size = 100000;
    IdleListener idle;
    CS_RCPtr<CS_BridgeChannel*> slow = bridge->createChannel(0, -1);
    slow->selectListener(&idle);
    {
        // The request is written on the slow channel rather than the thread's own, so the host's
        // data comes back to the ring that nobody reads.
        CS_OutRequest flood(CS_RCPtr<CS_Component*>(asker), CS_RCPtr<CS_Channel*>(slow), Flood);
        flood.channel()->writeInt(Size);
        flood.execute();
        flood.release();
    }
    // The ring takes 32 KB; then the connection's reading thread waits for room.
    ASSERT_TRUE(eventually([&] { return slow->isDeliveryWaitingForRoom(); }));
    int heldUp = -1;
    // The ask runs on another thread and gives up after 300 ms; the join makes its result readable
    // here. It needs the connection's one reading thread, which is stuck on the slow ring.
    std::thread other([&] { heldUp = asker->askFailure(1, 10, 300); });
    other.join();
    EXPECT_EQ(heldUp, 11126) << "the reply waits behind the full ring";

    CS_InRequest data{CS_RCPtr<CS_Channel*>(slow)};
    EXPECT_EQ(data.getRequestId(), Data);
    ASSERT_EQ(slow->readInt(), Size);
    PatternBytes bytes(Size);
    // 100000 bytes are about three times the ring, so this read also takes what the reading thread
    // delivers as room appears.
    slow->readFully(bytes.data(), 0, Size);
    data.release();
    EXPECT_EQ(bytes, pattern(Size, Size));
    EXPECT_TRUE(ask(2, 10)) << "the connection goes on once the ring has room";
    // The listener is a local object, so the channel must let go of it before the test returns.
    slow->selectListener(nullptr);
}

}  // namespace
