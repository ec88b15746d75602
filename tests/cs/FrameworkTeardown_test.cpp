// The session's teardown: it destroys its connection and shuts the framework down at once, while
// a bridge channel that the host opened may still be held by a dispatcher thread. The bridge's
// final release waits for its last channel, so it may run on that thread during the shutdown.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cs/bridge/CS_Bridge.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/connection/CS_Connection.h"
#include "jutl/Signal.h"
#include "tests/support/LoopbackConnections.h"
#include "tests/support/TwoTrees.h"

namespace {

constexpr int Rounds = 50;
constexpr unsigned int BridgeId = 5;
constexpr unsigned int TwinId = 9;
constexpr int Ready = 0x40; // client to host: the client's twin is there
constexpr int Hello = 0x41; // host to client, from a thread of the host: a channel the host opens
constexpr unsigned int Generous = 10000;

// The twins on both sides: the host's answers Ready with Hello, the client's signals Hello.
class Twin : public CS_Component {
public:
    void processRequest(CS_InRequest& request) override
    {
        switch (request.getRequestId()) {
        case Ready: {
            request.release();
            CS_OutRequest hello(CS_RCPtr<CS_Component*>(this), Hello);
            hello.execute();
            hello.release();
            return;
        }
        case Hello:
            request.release();
            arrived.set();
            return;
        default:
            CS_Component::processRequest(request);
        }
    }

    // Tells the host's twin, which answers from a thread of its own; true once the answer came.
    bool greetHost()
    {
        CS_OutRequest ready(CS_RCPtr<CS_Component*>(this), Ready);
        ready.execute();
        ready.release();
        return arrived.wait(Generous) == WAIT_OBJECT_0;
    }

    Signal arrived;
};

// A bridge made by its registered class, as the framework makes one: the class deletes it.
CS_RCPtr<CS_Component*> classMadeBridge(CS_RCPtr<CS_Component*> const& owner)
{
    CS_Class* bridgeClass = nullptr;
    if (!CS_ComponentServer::getServer()->getClassByName(CS_Bridge::m_className, &bridgeClass))
        return CS_RCPtr<CS_Component*>();
    CS_RCPtr<CS_Component*> bridge(bridgeClass->newInstance());
    bridge->onCreate(owner, BridgeId, CS_Bridge::m_className, CS_Bridge::m_className, bridgeClass);
    bridge->initialize();
    return bridge;
}

void tell(int pipe, std::string const& line)
{
    if (::write(pipe, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        ::_exit(2);
}

// The host, in a process of its own so that the client's framework can end completely: each
// client's connection gets a bridge and a twin, which opens a bridge channel to the client.
// One pipe carries the port, then a byte for each round once the host's twin is there; the
// other ends when the client is done.
[[noreturn]] void serveRounds(int pipe, int clientDone)
{
    CS_ComponentServer::initialize(0, 0);
    {
        LoopbackHost host;
        tell(pipe, std::to_string(host.port()) + "\n");
        CS_RCPtr<CS_Connection*> previous;
        for (int round = 0; round < Rounds; ++round) {
            CS_RCPtr<CS_Connection*> connection = host.next();
            if (!connection)
                ::_exit(3);
            // The previous client has gone by now: its connection goes too.
            destroyAndWait(previous);
            previous = connection;
            CS_RCPtr<CS_Component*> bridge = classMadeBridge(CS_RCPtr<CS_Component*>(connection));
            attachComponent<Twin>(bridge, TwinId, L"Test::Twin");
            tell(pipe, "r");
        }
        char byte;
        while (::read(clientDone, &byte, 1) > 0) {
        }
        destroyAndWait(previous);
    }
    ::_exit(0);
}

TEST(FrameworkTeardown, ConnectionsWithHostOpenedBridgeChannelsEndWithTheFrameworkAtOnce)
{
    int pipeEnds[2];
    int doneEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::pipe(doneEnds), 0);
    std::fflush(stdout);
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        ::close(pipeEnds[0]);
        ::close(doneEnds[1]);
        serveRounds(pipeEnds[1], doneEnds[0]);
    }
    ::close(pipeEnds[1]);
    ::close(doneEnds[0]);
    std::string text;
    for (char c = 0; c != '\n' && ::read(pipeEnds[0], &c, 1) == 1;)
        text += c;
    const int port = std::stoi(text);

    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        CS_ComponentServer::initialize(0, 0);
        CS_RCPtr<CS_Connection*> client = CS_Connection::create();
        client->connect(L"127.0.0.1", port, CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00)));
        CS_RCPtr<CS_Component*> bridge = classMadeBridge(CS_RCPtr<CS_Component*>(client));
        ASSERT_TRUE(bridge);
        CS_RCPtr<Twin*> twin = attachComponent<Twin>(bridge, TwinId, L"Test::Twin");
        char ready = 0;
        ASSERT_EQ(::read(pipeEnds[0], &ready, 1), 1) << "the host's twin is there";
        EXPECT_TRUE(twin->greetHost()) << "the host opened a bridge channel";
        twin.reset();
        bridge.reset();
        CS_Connection::destroy(client, true);
        client.reset();
        CS_ComponentServer::shutdown();
    }
    ::close(pipeEnds[0]);
    ::close(doneEnds[1]);
    int status = -1;
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // With the framework shut down, no thread it started is left unreclaimed, not even the
    // stopped dispatcher of the channels the host opened: a process forked now and ending at
    // once inherits none (ThreadSanitizer reports an ended, unreclaimed thread as a leak).
    std::fflush(stdout);
    const pid_t after = ::fork();
    ASSERT_GE(after, 0);
    if (after == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(after, &status, 0), after);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
