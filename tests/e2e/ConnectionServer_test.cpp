/*
 * Puts an accepting server and its clients into one process and follows connections from set-up to
 * their end. Each test starts a HostSide, connects a client to its port and waits for the server's
 * initialized event before it judges the accepted side. Endings are seen through the connection
 * class's allDestroyed event and, in one test, a listener on the client. Each test ends its client
 * itself, even after the server has stopped.
 */
#include <gtest/gtest.h>

#include "Streams/Socket.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionServer.h"
#include "jutl/WaitResult.h"
#include "tests/e2e/support/HostSide.h"

namespace {

TEST(ConnectionServerE2E, AcceptedConnectionComesUpAndRequestsFlowBothWays)
{
    HostSide host;
    CS_RCPtr<CS_Connection*> client = connectClient(host.port());
    ASSERT_EQ(host.server->initialized.wait(Generous), WAIT_OBJECT_0);

    CS_RCPtr<CS_Connection*> accepted = host.acceptedFor(*client);
    ASSERT_FALSE(accepted.isNull()) << "the client learnt the accepted connection's id";
    EXPECT_EQ(accepted->getRemoteId(), client->getLocalId());
    EXPECT_EQ(accepted->getRole(), CS_Connection::Accepting);
    EXPECT_EQ(host.server->getConnectionCount(), 1u);

    // A round trip in each direction over the framed channel.
    EXPECT_TRUE(client->isConnected(Generous));
    EXPECT_TRUE(accepted->isConnected(Generous));

    endClient(client);
}

TEST(ConnectionServerE2E, ClientThatLeavesIsForgottenAndItsConnectionDestroyed)
{
    HostSide host;
    CS_RCPtr<CS_Connection*> client = connectClient(host.port());
    ASSERT_EQ(host.server->initialized.wait(Generous), WAIT_OBJECT_0);
    // Without a live connection here, the destruction awaited below would prove nothing.
    ASSERT_EQ(host.connectionClass.live.load(), 1);

    endClient(client);
    EXPECT_EQ(host.connectionClass.allDestroyed.wait(Generous), WAIT_OBJECT_0)
        << "the accepted connection is released once its client has gone";
    EXPECT_EQ(host.server->getConnectionCount(), 0u);
}

TEST(ConnectionServerE2E, StoppedServerEndsItsClientsConnections)
{
    HostSide host;
    EndListener listener;
    CS_RCPtr<CS_Connection*> client = connectClient(host.port());
    client->selectListener(&listener);
    ASSERT_EQ(host.server->initialized.wait(Generous), WAIT_OBJECT_0);

    host.stopServer();
    EXPECT_EQ(host.connectionClass.allDestroyed.wait(Generous), WAIT_OBJECT_0);
    EXPECT_EQ(listener.ended.wait(Generous), WAIT_OBJECT_0) << "the client's reading thread saw the end";
    endClient(client);
}

TEST(ConnectionServerE2E, SilentPeerDoesNotHoldUpTheServer)
{
    HostSide host;
    Socket silent("127.0.0.1", host.port());
    // A second client is served while the first says nothing.
    CS_RCPtr<CS_Connection*> client = connectClient(host.port());
    ASSERT_EQ(host.server->initialized.wait(Generous), WAIT_OBJECT_0);
    // The silent socket connected first but has not been initialized, so the count stays at 1.
    EXPECT_EQ(host.server->initializedCount.load(), 1);

    // Stopping the server ends the silent peer's negotiation too.
    host.stopServer();
    EXPECT_EQ(host.connectionClass.allDestroyed.wait(Generous), WAIT_OBJECT_0);
    endClient(client);
    // The socket stays open until here, so the destruction seen above was not caused by the peer
    // closing it.
    silent.close();
}

}  // namespace
