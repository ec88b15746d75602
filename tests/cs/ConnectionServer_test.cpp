/*
 * Exercises the connection server's registry over loopback without any client: connections are
 * created and registered by hand. The fixture gives each test its own server, and listen() has to
 * come before connections are added, because the server refuses them after a failed initialize and
 * again after its shutdown. The tests follow a connection into the registry, which is keyed by
 * local id, and out of it through removal, through its end or through the server's shutdown.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Streams/ServerSocket.h"
#include "Streams/VL_InetAddress.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionServer.h"
#include "tests/support/Failures.h"
#include "tests/support/LoopbackConnections.h"

namespace {

class ConnectionServerTest : public ::testing::Test {
protected:
    ConnectionServerTest() { CS_ComponentServer::initialize(0, 0); }
    ~ConnectionServerTest() override
    {
        // The server goes while the component server is still initialized; left to member
        // destruction, it would go only after this body and so after the shutdown.
        server.reset();
        CS_ComponentServer::shutdown();
    }

    // A server listening on 127.0.0.1, a free port.
    void listen()
    {
        VL_InetAddress loopback("127.0.0.1");
        server->initialize(negotiator, &loopback, 0, nullptr);
    }

    CS_RCPtr<corvane::ProtocolNegotiator*> negotiator{new TestNegotiator(0x3a00)};
    std::unique_ptr<CS_ConnectionServer> server = std::make_unique<CS_ConnectionServer>();
};

TEST_F(ConnectionServerTest, PortInUseFailsWithCannotListenAndKeepsNothing)
{
    VL_InetAddress loopback("127.0.0.1");
    // Port 0 lets the system pick a free port, which this socket then holds, so the initialize
    // below meets a port that is certainly in use.
    ServerSocket taken(0, 1, loopback);
    EXPECT_EQ(failureCode([&] { server->initialize(negotiator, &loopback, taken.getLocalPort(), nullptr); }), 3016);
    EXPECT_EQ(server->getLocalPort(), 0) << "no server socket is kept";
    EXPECT_FALSE(server->addConnection(CS_Connection::create())) << "no registry is kept";

    // A free port works with the same server afterwards.
    listen();
    EXPECT_NE(server->getLocalPort(), 0);
    EXPECT_NE(server->getLocalPort(), taken.getLocalPort());
}

TEST_F(ConnectionServerTest, RegistryKeepsOneConnectionPerLocalId)
{
    listen();
    CS_RCPtr<CS_Connection*> first = CS_Connection::create();
    CS_RCPtr<CS_Connection*> second = CS_Connection::create();
    second->setLocalId(first->getLocalId());

    EXPECT_TRUE(server->addConnection(first));
    EXPECT_TRUE(server->addConnection(second));
    EXPECT_EQ(server->getConnectionCount(), 1u);
    EXPECT_EQ(server->lookupConnection(first->getLocalId()), second) << "the later one replaces the earlier";

    server->connectionEnded(CS_RCPtr<CS_Connection*>());
    EXPECT_EQ(server->getConnectionCount(), 1u) << "an empty pointer ends nothing";

    EXPECT_TRUE(server->removeConnection(second));
    // The first removal already took the entry out, so the second finds nothing to remove.
    EXPECT_FALSE(server->removeConnection(second));
    EXPECT_EQ(server->getConnectionCount(), 0u);
}

TEST_F(ConnectionServerTest, ShutdownWithAnEmptyRegistryGivesItUp)
{
    listen();
    server->shutdown();
    EXPECT_FALSE(server->addConnection(CS_Connection::create()));
    // With the registry already given up, a repeated shutdown must simply return.
    server->shutdown();
}

TEST_F(ConnectionServerTest, EndedConnectionIsForgottenAndReleased)
{
    listen();
    CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
    connection->selectListener(server.get());
    ASSERT_TRUE(server->addConnection(connection));

    server->connectionEnded(connection);
    EXPECT_EQ(server->getConnectionCount(), 0u);
    // selectListener returns the listener it replaces, so null here shows that the server had
    // already taken itself off.
    EXPECT_EQ(connection->selectListener(nullptr), nullptr) << "the server no longer listens";
    EXPECT_TRUE(connection->isInactive()) << "released";
}

// The registry is walked by its keys: a connection that took another id after it was registered
// still leaves it, and shutdown does not go round for ever.
TEST_F(ConnectionServerTest, ShutdownEndsAConnectionWhoseIdChanged)
{
    listen();
    CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
    ASSERT_TRUE(server->addConnection(connection));
    connection->setLocalId(connection->getLocalId() + 1000);

    server->shutdown();
    EXPECT_EQ(server->getConnectionCount(), 0u);
    EXPECT_FALSE(server->addConnection(connection));
}

}  // namespace
