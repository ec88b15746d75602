// Routers on two real connections over loopback: the host side carries a router on each accepted
// connection, the two linked, and each client a component in the router's place that writes and
// records batches as they cross the wire.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <mutex>
#include <vector>

#include "cs/CS_BridgeRouter.h"
#include "cs/CS_ComponentServer.h"
#include "cs/CS_Connection.h"
#include "cs/CS_InRequest.h"
#include "cs/CS_OutRequest.h"
#include "tests/cs/support/BridgeFixtures.h"
#include "tests/cs/support/ReportedSituations.h"
#include "tests/support/LoopbackConnections.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr unsigned int RouterId = 5;

// Stands where the router's peer bridge stands and keeps every batch it is sent, as read.
class BatchRecorder : public CS_Component {
public:
    struct Batch {
        int dataType;
        int count;
        Bytes payload;
    };

    void processRequest(CS_InRequest& request) override
    {
        if (request.getRequestId() != CS_Bridge::RouteRequests) {
            CS_Component::processRequest(request);
            return;
        }
        CS_Channel* channel = request.channel();
        Batch batch{channel->readInt(), 0, {}};
        batch.payload.resize(static_cast<size_t>(channel->readInt()));
        batch.count = channel->readInt();
        if (!batch.payload.empty())
            channel->readFully(batch.payload.data(), 0, static_cast<int>(batch.payload.size()));
        request.release();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_batches.push_back(batch);
        m_arrived.notify_all();
    }

    // Request 1 to the peer router with the batch fields as given.
    void send(int dataType, int count, Bytes const& payload)
    {
        CS_OutRequest out(CS_RCPtr<CS_Component*>(this), CS_RCPtr<CS_Channel*>(getChannel(true)), CS_Bridge::RouteRequests);
        out.channel()->writeInt(dataType);
        out.channel()->writeInt(static_cast<int>(payload.size()));
        out.channel()->writeInt(count);
        out.channel()->write(payload.data(), static_cast<int>(payload.size()));
        out.execute();
        out.release();
    }

    bool waitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return m_batches.size() >= n; });
    }
    std::vector<Batch> batches()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_batches;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Batch> m_batches;
};

class RouterConnections : public ::testing::Test {
protected:
    void SetUp() override
    {
        CS_ComponentServer::initialize(0, 0);
        host = std::make_unique<LoopbackHost>();
        for (int i = 0; i < 2; ++i) {
            clients[i] = CS_Connection::create();
            clients[i]->connect(L"127.0.0.1", host->port(), CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00)));
            accepted[i] = host->next();
            ASSERT_TRUE(accepted[i]);
            routers[i] = attachComponent<CS_BridgeRouter>(CS_RCPtr<CS_Component*>(accepted[i]), RouterId,
                                                          CS_BridgeRouter::m_className, CS_Bridge::m_className);
            peers[i] = attachComponent<BatchRecorder>(CS_RCPtr<CS_Component*>(clients[i]), RouterId, CS_Bridge::m_className,
                                                      CS_BridgeRouter::m_className);
        }
        routers[0]->addListener(routers[1]);
        routers[1]->addListener(routers[0]);
    }
    void TearDown() override
    {
        for (int i = 0; i < 2; ++i) {
            if (routers[i])
                routers[i]->release();
            routers[i].reset();
            if (peers[i])
                peers[i]->release();
            peers[i].reset();
            destroyAndWait(clients[i]);
            accepted[i].reset();
        }
        host.reset();
        CS_ComponentServer::shutdown();
    }

    std::unique_ptr<LoopbackHost> host;
    CS_RCPtr<CS_Connection*> clients[2];
    CS_RCPtr<CS_Connection*> accepted[2];
    CS_RCPtr<CS_BridgeRouter*> routers[2];
    CS_RCPtr<BatchRecorder*> peers[2];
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
    peers[0]->send(0x10001, 3, payload);
    peers[0]->send(2, 0, Bytes());
    ASSERT_TRUE(peers[1]->waitFor(2));
    std::vector<BatchRecorder::Batch> relayed = peers[1]->batches();
    EXPECT_EQ(relayed[0].dataType, 0x10001);
    EXPECT_EQ(relayed[0].count, 3);
    EXPECT_EQ(relayed[0].payload, payload);
    EXPECT_EQ(relayed[1].dataType, 2);
    EXPECT_TRUE(relayed[1].payload.empty());

    // And back the other way.
    peers[1]->send(3, 1, Bytes{1, 2, 3});
    ASSERT_TRUE(peers[0]->waitFor(1));
    EXPECT_EQ(peers[0]->batches()[0].payload, (Bytes{1, 2, 3}));
}

// A client on 127.0.0.1 whose host, on 127.0.0.2, carries a router asked to relay to a second
// host on 127.0.0.1.
class RelayConnections : public ::testing::Test {
protected:
    void SetUp() override
    {
        CS_ComponentServer::initialize(0, 0);
        reports = std::make_unique<ReportScope>();
        CS_BridgeRouter::setRelayNegotiatorMaker(
            [] { return CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00)); });
        near = std::make_unique<LoopbackHost>(0x3a00, 4096, "127.0.0.2");
        far = std::make_unique<LoopbackHost>();
        client = CS_Connection::create();
        client->connect(L"127.0.0.2", near->port(), CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00)));
        accepted = near->next();
        ASSERT_TRUE(accepted);
        router = attachComponent<CS_BridgeRouter>(CS_RCPtr<CS_Component*>(accepted), RouterId, CS_BridgeRouter::m_className,
                                                  CS_Bridge::m_className);
    }
    void TearDown() override
    {
        if (router)
            router->release();
        router.reset();
        destroyAndWait(relay);
        destroyAndWait(client);
        accepted.reset();
        near.reset();
        far.reset();
        CS_BridgeRouter::setRelayNegotiatorMaker(nullptr);
        reports.reset();
        CS_ComponentServer::shutdown();
    }

    std::unique_ptr<ReportScope> reports;
    std::unique_ptr<LoopbackHost> near;
    std::unique_ptr<LoopbackHost> far;
    CS_RCPtr<CS_Connection*> client;
    CS_RCPtr<CS_Connection*> accepted;
    CS_RCPtr<CS_Connection*> relay;
    CS_RCPtr<CS_BridgeRouter*> router;
};

TEST_F(RelayConnections, ARelayLinksARouterOnTheNewConnectionAndIsReleasedWithIt)
{
    router->onConnect(UTL_String(L"127.0.0.1"), far->port());
    EXPECT_FALSE(router->isTerminal());
    CS_RCPtr<CS_Connection*> farAccepted = far->next();
    ASSERT_TRUE(farAccepted);
    CS_RCPtr<CS_BridgeRouter*> linked;
    ASSERT_TRUE(router->removeListener(&linked));
    router->addListener(linked);
    relay = CS_RCPtr<CS_Connection*>(dynamic_cast<CS_Connection*>(linked->getRootOwner().get()));
    ASSERT_TRUE(relay);
    CS_RCPtr<CS_BridgeRouter*> back;
    EXPECT_TRUE(linked->lookupListener(router.get(), &back));
    EXPECT_TRUE(linked->ownsListeners());
    EXPECT_TRUE(router->ownsListeners());
    // The client is the far end of the connection the router is on, not its local end.
    EXPECT_TRUE(reports->monitor->reportedText(L"Relaying connection from client at 127.0.0.1 to host at 127.0.0.1."));

    EXPECT_TRUE(router->release());
    EXPECT_TRUE(linked->isReleasing());
    EXPECT_FALSE(linked->lookupListener(router.get(), &back));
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
    router->onConnect(UTL_String(L"127.0.0.1"), port);
    EXPECT_TRUE(router->isTerminal());
    EXPECT_TRUE(reports->monitor->reportedText(L"Failed to open a relay connection to 127.0.0.1 on port " +
                                               std::to_wstring(port) + L"."));
    EXPECT_EQ(router->getNumberOfEnabledListeners(), 0);
}

}  // namespace
