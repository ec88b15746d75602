// A connection server subclass that listens to its accepted connections itself: its overrides
// run on the connections' reading threads, so the server's shut-down sequence must have ended
// them before the subclass's part of the object goes.

#include <gtest/gtest.h>

#include <memory>

#include "Streams/VL_InetAddress.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionServer.h"
#include "jutl/Signal.h"
#include "tests/support/LoopbackConnections.h"

namespace {

constexpr unsigned int Generous = 10000;

// Holds the reading thread of an accepted connection that ended inside its override until the
// test lets it go on.
class HoldingServer : public CS_ConnectionServer {
public:
    ~HoldingServer() override { stop(); }

    void connectionEnded(CS_RCPtr<CS_Connection*> const& connection) override
    {
        entered.set();
        mayGoOn.wait(Generous);
        CS_ConnectionServer::connectionEnded(connection);
        left.set();
    }

    Signal entered;
    Signal mayGoOn;
    Signal left;
};

class ConnectionServerSubclass : public ::testing::Test {
protected:
    ConnectionServerSubclass() { CS_ComponentServer::initialize(0, 0); }
    ~ConnectionServerSubclass() override { CS_ComponentServer::shutdown(); }
};

TEST_F(ConnectionServerSubclass, ItsListenerOverrideEndsBeforeTheSubclassGoes)
{
    auto server = std::make_unique<HoldingServer>();
    VL_InetAddress loopback("127.0.0.1");
    server->initialize(CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00)), &loopback, 0, nullptr);
    server->start();
    CS_RCPtr<CS_Connection*> client = CS_Connection::create();
    client->connect(L"127.0.0.1", server->getLocalPort(),
                    CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00)));
    // The client goes: the accepted connection's reading thread ends it through the override.
    destroyAndWait(client);
    ASSERT_EQ(server->entered.wait(Generous), WAIT_OBJECT_0);
    server->mayGoOn.set();
    // Destroyed while the override may still run.
    server.reset();
}

}  // namespace
