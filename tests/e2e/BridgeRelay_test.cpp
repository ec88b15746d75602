// A relay through our router to the independent Python host: a client on our loopback host
// asks the router on its connection to relay, the router opens the relay connection with the
// client negotiator (0x3a01) to the Python host, whose bridge peer answers what the client
// sends; the answer comes back to the client through both routers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cs/bridge/CS_BridgeRouter.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/connection/CS_Connection.h"
#include "tests/e2e/support/PythonHost.h"
#include "tests/support/LoopbackConnections.h"
#include "tests/support/RoutedClient.h"
#include "tests/support/WireBytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(RelayToTheIndependentHost, TheClientsRequestIsAnsweredThroughBothRouters)
{
    CS_ComponentServer::initialize(0, 0);
    {
        PythonHost far({"--offer", "0x2a00", "--bridge"});
        LoopbackHost near;
        RoutedClient routed(near);

        routed.router->onConnect(UTL_String(L"127.0.0.1"), far.port());
        EXPECT_FALSE(routed.router->isTerminal());
        EXPECT_EQ(far.next("negotiated"), "5 0x2a01") << "the relay asks for 0x3a01";
        ASSERT_FALSE(far.next("product").empty());

        // An ASK (0x41, sequence 1, 5 bytes) on channel 7, as a client bridge would write it.
        Bytes ask = Bytes{0x40, 0x01, 0x09} + wireInts({0x41, 1, 5});
        routed.end->send(2, 1, wireInts({CS_Bridge::ChannelMarker, 7, static_cast<int>(ask.size())}) + ask);
        Bytes reply = Bytes{0x40, 0x01, 0x09} + wireInts({0x1002, 1, 5}) + Bytes{7, 8, 9, 10, 11};
        // The routers' own traffic (the far host's versions, crossed to the client) comes first.
        Bytes expected = wireInts({CS_Bridge::ChannelMarker, 7, static_cast<int>(reply.size())}) + reply;
        Bytes payload;
        for (size_t arrived = 1; arrived <= 5 && routed.end->waitFor(arrived); ++arrived) {
            payload = routed.end->batches()[arrived - 1].payload;
            if (payload == expected)
                break;
        }
        EXPECT_EQ(payload, expected);

        CS_RCPtr<CS_BridgeRouter*> linked;
        ASSERT_TRUE(routed.router->removeListener(&linked));
        CS_RCPtr<CS_Connection*> relay(dynamic_cast<CS_Connection*>(linked->getRootOwner().get()));
        linked->release();
        routed.close();
        CS_Connection::destroy(relay, true);
        std::vector<std::string> violations = far.violations();
        EXPECT_TRUE(violations.empty()) << violations.front();
    }
    CS_ComponentServer::shutdown();
}

}  // namespace
