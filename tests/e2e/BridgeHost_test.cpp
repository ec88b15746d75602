// Our client's bridge against the bridge peer of the independent Python host: threads that each
// write through their own channel over one connection (plain TCP, framed), and a channel whose
// reader stops, whose full ring holds the connection until the reader drains it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cs/CS_Bridge.h"
#include "cs/CS_BridgeChannel.h"
#include "cs/CS_ClassFactory.h"
#include "cs/CS_ComponentServer.h"
#include "cs/CS_Connection.h"
#include "cs/CS_Exception.h"
#include "cs/CS_InRequest.h"
#include "cs/CS_OutRequest.h"
#include "cs/QVPClientNegotiator.h"
#include "tests/support/Failures.h"
#include "tests/e2e/support/HostSide.h"
#include "tests/e2e/support/PythonHost.h"

namespace {

// The host bridge's requests (tests/host/qvphost/bridge.py).
constexpr int Ask = 0x41;
constexpr int Flood = 0x43;
constexpr int Data = 0x44;

using Bytes = std::vector<unsigned char>;

// The host's pattern: bytes that depend on the seed and their position.
Bytes pattern(int seed, int size)
{
    Bytes out(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        out[static_cast<size_t>(i)] = static_cast<unsigned char>(seed * 7 + i % 256);
    return out;
}

bool eventually(std::function<bool()> const& condition)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Generous);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The component whose peer is the host's bridge: its requests travel on the bridge's channels.
class Asker : public CS_Component {
};

// Hears of bytes and reads none of them.
class IdleListener : public CS_ChannelListener {
public:
    void dataAvailable(CS_Channel*, int) override {}
    bool channelClosed(CS_Channel*) override { return false; }
};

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
        bridge = CS_RCPtr<CS_Bridge*>(dynamic_cast<CS_Bridge*>(factory->newInstance(0).get()));
        ASSERT_TRUE(bridge);
        ASSERT_FALSE(host->next("product").empty());
        asker = new Asker();
        asker->onCreate(CS_RCPtr<CS_Component*>(bridge), 9, L"Test::Asker", nullptr, nullptr);
        asker->initialize();
    }
    void TearDown() override
    {
        if (asker)
            asker->release();
        asker.reset();
        if (bridge)
            bridge->release();
        bridge.reset();
        endClient(client);
        EXPECT_TRUE(host->violations().empty()) << host->violations().front();
        host.reset();
        CS_ComponentServer::shutdown();
    }

    // Asks on the calling thread's channel for size bytes; true when the answer is the host's.
    bool ask(int sequence, int size, unsigned int ms = Generous)
    {
        CS_OutRequest out(CS_RCPtr<CS_Component*>(asker), Ask);
        out.channel()->writeInt(sequence);
        out.channel()->writeInt(size);
        CS_InRequest reply(out);
        out.execute(reply, static_cast<int>(ms));
        int echoed = out.channel()->readInt();
        int length = out.channel()->readInt();
        Bytes bytes(static_cast<size_t>(std::max(length, 0)));
        if (length == size)
            out.channel()->readFully(bytes.data(), 0, length);
        reply.release();
        out.release();
        return echoed == sequence && length == size && bytes == pattern(sequence, size);
    }

    // Asks and returns the code the wait fails with (-1 when it does not).
    int askFailure(int sequence, int size, unsigned int ms)
    {
        CS_OutRequest out(CS_RCPtr<CS_Component*>(asker), Ask);
        out.channel()->writeInt(sequence);
        out.channel()->writeInt(size);
        CS_InRequest reply(out);
        int code = failureCode([&] { out.execute(reply, static_cast<int>(ms)); });
        reply.release();
        out.release();
        return code;
    }

    std::unique_ptr<PythonHost> host;
    CS_RCPtr<CS_Connection*> client;
    CS_RCPtr<CS_Bridge*> bridge;
    CS_RCPtr<Asker*> asker;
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
            channels[static_cast<size_t>(t)] = bridge->getChannel(true)->getId();
            for (int sequence = 1; sequence <= Requests; ++sequence) {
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
    EXPECT_EQ(std::unique(channels.begin(), channels.end()), channels.end()) << "one channel per thread";
}

TEST_F(BridgeAgainstHost, FullRingHoldsTheConnectionUntilItsReaderDrainsIt)
{
    constexpr int Size = 100000;
    IdleListener idle;
    CS_RCPtr<CS_BridgeChannel*> slow = bridge->createChannel(0, -1);
    slow->selectListener(&idle);
    {
        CS_OutRequest flood(CS_RCPtr<CS_Component*>(asker), CS_RCPtr<CS_Channel*>(slow), Flood);
        flood.channel()->writeInt(Size);
        flood.execute();
        flood.release();
    }
    // The ring takes 32 KB; then the connection's reading thread waits for room.
    ASSERT_TRUE(eventually([&] { return slow->isDeliveryWaitingForRoom(); }));
    int heldUp = -1;
    std::thread other([&] { heldUp = askFailure(1, 10, 300); });
    other.join();
    EXPECT_EQ(heldUp, 11126) << "the reply waits behind the full ring";

    CS_InRequest data{CS_RCPtr<CS_Channel*>(slow)};
    EXPECT_EQ(data.getRequestId(), Data);
    ASSERT_EQ(slow->readInt(), Size);
    Bytes bytes(Size);
    slow->readFully(bytes.data(), 0, Size);
    data.release();
    EXPECT_EQ(bytes, pattern(Size, Size));
    EXPECT_TRUE(ask(2, 10)) << "the connection goes on once the ring has room";
    slow->selectListener(nullptr);
}

}  // namespace
