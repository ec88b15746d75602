// A relay through our router to the independent Python host: a client on our loopback host
// asks the router on its connection to relay, the router opens the relay connection with the
// client negotiator (0x3a01) to the Python host, whose bridge peer answers what the client
// sends; the answer comes back to the client through both routers.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "cs/CS_BridgeRouter.h"
#include "cs/CS_ComponentServer.h"
#include "cs/CS_Connection.h"
#include "cs/CS_InRequest.h"
#include "cs/CS_OutRequest.h"
#include "tests/e2e/support/HostSide.h"
#include "tests/e2e/support/PythonHost.h"
#include "tests/support/LoopbackConnections.h"
#include "tests/support/TwoTrees.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr unsigned int RouterId = 5;

Bytes wireInts(std::initializer_list<int> values)
{
    CS_RCPtr<MemoryChannel*> scratch(new MemoryChannel());
    CS_RCPtr<TestRoot*> root = attachComponent<TestRoot>(CS_RCPtr<CS_Component*>(), 0, L"Test::Root");
    scratch->initialize(CS_RCPtr<CS_Component*>(root));
    for (int value : values)
        scratch->writeInt(value);
    scratch->flushOutputBuffer();
    Bytes bytes = scratch->takeSent();
    scratch->release();
    root->release();
    return bytes;
}

Bytes operator+(Bytes a, Bytes const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Stands where the router's peer bridge stands on the client: sends batches and keeps those
// it is sent.
class BatchEnd : public CS_Component {
public:
    void processRequest(CS_InRequest& request) override
    {
        if (request.getRequestId() != CS_Bridge::RouteRequests) {
            CS_Component::processRequest(request);
            return;
        }
        CS_Channel* channel = request.channel();
        channel->readInt();
        Bytes payload(static_cast<size_t>(channel->readInt()));
        channel->readInt();
        channel->readFully(payload.data(), 0, static_cast<int>(payload.size()));
        request.release();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_payloads.push_back(payload);
        m_arrived.notify_all();
    }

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

    Bytes next()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_arrived.wait_for(lock, std::chrono::milliseconds(Generous), [&] { return !m_payloads.empty(); });
        if (m_payloads.empty())
            return Bytes();
        Bytes payload = m_payloads.front();
        m_payloads.erase(m_payloads.begin());
        return payload;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Bytes> m_payloads;
};

TEST(RelayToTheIndependentHost, TheClientsRequestIsAnsweredThroughBothRouters)
{
    CS_ComponentServer::initialize(0, 0);
    {
        PythonHost far({"--offer", "0x2a00", "--bridge"});
        LoopbackHost near;
        CS_RCPtr<CS_Connection*> client = CS_Connection::create();
        client->connect(L"127.0.0.1", near.port(), CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00)));
        CS_RCPtr<CS_Connection*> accepted = near.next();
        ASSERT_TRUE(accepted);
        CS_RCPtr<CS_BridgeRouter*> router = attachComponent<CS_BridgeRouter>(
            CS_RCPtr<CS_Component*>(accepted), RouterId, CS_BridgeRouter::m_className, CS_Bridge::m_className);
        CS_RCPtr<BatchEnd*> end = attachComponent<BatchEnd>(CS_RCPtr<CS_Component*>(client), RouterId, CS_Bridge::m_className,
                                                            CS_BridgeRouter::m_className);

        router->onConnect(UTL_String(L"127.0.0.1"), far.port());
        EXPECT_FALSE(router->isTerminal());
        EXPECT_EQ(far.next("negotiated"), "5 0x2a01") << "the relay asks for 0x3a01";
        ASSERT_FALSE(far.next("product").empty());

        // An ASK (0x41, sequence 1, 5 bytes) on channel 7, as a client bridge would write it.
        Bytes ask = Bytes{0x40, 0x01, 0x09} + wireInts({0x41, 1, 5});
        end->send(2, 1, wireInts({CS_Bridge::ChannelMarker, 7, static_cast<int>(ask.size())}) + ask);
        Bytes reply = Bytes{0x40, 0x01, 0x09} + wireInts({0x1002, 1, 5}) + Bytes{7, 8, 9, 10, 11};
        // The routers' own traffic (the far host's versions, crossed to the client) comes first.
        Bytes expected = wireInts({CS_Bridge::ChannelMarker, 7, static_cast<int>(reply.size())}) + reply;
        Bytes payload = end->next();
        for (int others = 0; others < 4 && !payload.empty() && payload != expected; ++others)
            payload = end->next();
        EXPECT_EQ(payload, expected);

        CS_RCPtr<CS_BridgeRouter*> linked;
        ASSERT_TRUE(router->removeListener(&linked));
        CS_RCPtr<CS_Connection*> relay(dynamic_cast<CS_Connection*>(linked->getRootOwner().get()));
        linked->release();
        router->release();
        end->release();
        endClient(client);
        CS_Connection::destroy(relay, true);
        std::vector<std::string> violations = far.violations();
        EXPECT_TRUE(violations.empty()) << violations.front();
    }
    CS_ComponentServer::shutdown();
}

}  // namespace
