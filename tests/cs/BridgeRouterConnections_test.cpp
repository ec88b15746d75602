// Routers on two real connections over loopback: the host side carries a router on each accepted
// connection, the two linked, and each client a component in the router's place that writes and
// records batches as they cross the wire.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "cs/bridge/CS_BridgeRouter.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionThread.h"
#include "tests/support/LoopbackConnections.h"
#include "tests/support/RoutedClient.h"
#include "tests/support/SituationRecorder.h"
#include "tests/support/WireBytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Two clients, each with its router on the host side, the two routers linked.
class RouterConnections : public ::testing::Test {
protected:
    void SetUp() override
    {
        CS_ComponentServer::initialize(0, 0);
        host = std::make_unique<LoopbackHost>();
        for (auto& routed : clients)
            routed = std::make_unique<RoutedClient>(*host);
        clients[0]->router->addListener(clients[1]->router);
        clients[1]->router->addListener(clients[0]->router);
    }
    void TearDown() override
    {
        for (auto& routed : clients)
            routed.reset();
        host.reset();
        CS_ComponentServer::shutdown();
    }

    std::unique_ptr<LoopbackHost> host;
    std::unique_ptr<RoutedClient> clients[2];
};

TEST_F(RouterConnections, BatchOfType0x10001IsRelayedByteForByteToTheOtherConnection)
{
    Bytes payload;
    for (int channel : {7, 9, 7}) {
        Bytes content(static_cast<size_t>(3000 + channel * 100));
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<unsigned char>(i * 31 + static_cast<size_t>(channel));
        payload = payload + wireInt(CS_Bridge::ChannelMarker) + wireInt(channel) +
                  wireInt(static_cast<int>(content.size())) + content;
    }
    clients[0]->end->send(0x10001, 3, payload);
    clients[0]->end->send(2, 0, Bytes());
    ASSERT_TRUE(clients[1]->end->waitFor(2));
    std::vector<BatchEnd::Batch> relayed = clients[1]->end->batches();
    EXPECT_EQ(relayed[0].dataType, 0x10001);
    EXPECT_EQ(relayed[0].count, 3);
    EXPECT_EQ(relayed[0].payload, payload);
    EXPECT_EQ(relayed[1].dataType, 2);
    EXPECT_TRUE(relayed[1].payload.empty());

    // And back the other way.
    clients[1]->end->send(3, 1, Bytes{1, 2, 3});
    ASSERT_TRUE(clients[0]->end->waitFor(1));
    EXPECT_EQ(clients[0]->end->batches()[0].payload, (Bytes{1, 2, 3}));
}

// A client on 127.0.0.1 whose host, on 127.0.0.2, carries a router asked to relay to a second
// host on 127.0.0.1.
class RelayConnections : public ::testing::Test {
protected:
    void SetUp() override
    {
        CS_ComponentServer::initialize(0, 0);
        reports = std::make_unique<SituationRecorder::Installed>();
        CS_BridgeRouter::setRelayNegotiatorMaker(
            [] { return CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00)); });
        near = std::make_unique<LoopbackHost>(0x3a00, 4096, "127.0.0.2");
        far = std::make_unique<LoopbackHost>();
        routed = std::make_unique<RoutedClient>(*near, L"127.0.0.2");
    }
    void TearDown() override
    {
        routed.reset();
        destroyAndWait(relay);
        near.reset();
        far.reset();
        CS_BridgeRouter::setRelayNegotiatorMaker(nullptr);
        reports.reset();
        CS_ComponentServer::shutdown();
    }

    std::unique_ptr<SituationRecorder::Installed> reports;
    std::unique_ptr<LoopbackHost> near;
    std::unique_ptr<LoopbackHost> far;
    std::unique_ptr<RoutedClient> routed;
    CS_RCPtr<CS_Connection*> relay;
};

TEST_F(RelayConnections, ARelayLinksARouterOnTheNewConnectionAndIsReleasedWithIt)
{
    routed->router->onConnect(UTL_String(L"127.0.0.1"), far->port());
    EXPECT_FALSE(routed->router->isTerminal());
    CS_RCPtr<CS_Connection*> farAccepted = far->next();
    ASSERT_TRUE(farAccepted);
    CS_RCPtr<CS_BridgeRouter*> linked;
    ASSERT_TRUE(routed->router->removeListener(&linked));
    routed->router->addListener(linked);
    relay = CS_RCPtr<CS_Connection*>(dynamic_cast<CS_Connection*>(linked->getRootOwner().get()));
    ASSERT_TRUE(relay);
    CS_RCPtr<CS_BridgeRouter*> back;
    EXPECT_TRUE(linked->lookupListener(routed->router.get(), &back));
    EXPECT_TRUE(linked->ownsListeners());
    EXPECT_TRUE(routed->router->ownsListeners());
    // The client is the far end of the connection the router is on, not its local end.
    EXPECT_TRUE(reports->recorder().hasText(L"Relaying connection from client at 127.0.0.1 to host at 127.0.0.1."));

    CS_RCPtr<CS_ConnectionThread*> relayThread = relay->getReadingThread();
    CS_RCPtr<CS_ConnectionThread*> farThread = farAccepted->getReadingThread();
    unsigned int const relayId = relay->getLocalId();
    EXPECT_TRUE(routed->router->release());
    EXPECT_TRUE(linked->isReleasing());
    // Nothing is left of the relay connection: it is closed, out of the registry, its reading
    // thread ends, and the far host sees it go.
    EXPECT_TRUE(relay->isClosed());
    CS_RCPtr<CS_Connection*> registered;
    EXPECT_FALSE(CS_Connection::lookup(relayId, registered));
    ASSERT_TRUE(relayThread && farThread);
    EXPECT_EQ(relayThread->waitUntilEnded(10000), 0u);
    EXPECT_EQ(farThread->waitUntilEnded(10000), 0u) << "the far host's end of the relay ended";
    EXPECT_FALSE(linked->lookupListener(routed->router.get(), &back));
    // The far host's bridge is released by the release request that the far router sent.
    unsigned int farId = linked->getId();
    auto released = [&] {
        unsigned int* ids = nullptr;
        int count = farAccepted->enumChildren(ids);
        bool present = std::find(ids, ids + std::max(count, 0), farId) != ids + std::max(count, 0);
        delete[] ids;
        return !present;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!released() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(released());
}

TEST_F(RelayConnections, ARefusedRelayIsLoggedAndLeavesTheRouterTerminal)
{
    int port = far->port();
    far->stopAccepting();
    routed->router->onConnect(UTL_String(L"127.0.0.1"), port);
    EXPECT_TRUE(routed->router->isTerminal());
    EXPECT_TRUE(reports->recorder().hasText(L"Failed to open a relay connection to 127.0.0.1 on port " +
                                               std::to_wstring(port) + L"."));
    EXPECT_EQ(routed->router->getNumberOfEnabledListeners(), 0);
}

}  // namespace
