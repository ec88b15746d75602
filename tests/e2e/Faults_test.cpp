// Faults that the Python host injects into its first connection (tests/host/qvphost/faults.py),
// one table run over both transports: the host closes the socket during the negotiation, the
// key exchange, the TLS handshake and the framework handshake, in the middle of a batch and of a
// packet header; it sends garbage, a packet length that lies, a batch naming channels the client
// never opened, a reply that no request waits for; it stops reading. After each fault the client
// has reported the failure it documents, holds no channel, bridge, connection, thread or
// descriptor more than before the fault, and a new connection to the same host works.

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_OutRequest.h"
#include "jutl/WaitResult.h"
#include "tests/e2e/support/BridgeClient.h"
#include "tests/e2e/support/HostSide.h"
#include "tests/e2e/support/ProcessCounts.h"
#include "tests/support/Failures.h"

namespace {

// The ask's reply wait, short: only faults that never answer wait it out.
constexpr unsigned int ShortWait = 500;
// Large enough for a batch of several packets.
constexpr int AskedSize = 100000;
constexpr int Unanswered = -1;
constexpr int NoReply = 11126;
constexpr int Released = 11017;
constexpr int StreamFailure = 11114;
// A one-way request of the bridge tests that the host does not serve.
constexpr int Bulk = 0x45;
// Asks the host for data on the channel it comes on (tests/host/qvphost/bridge.py).
constexpr int Flood = 0x43;

enum class Applies { Both, TlsOnly, DesOnly };

struct FaultCase {
    char const* fault;
    Applies applies;
    // A fault during the set-up: the component server's last error after connect failed (-1
    // when connect succeeds), and the code recorded on the connecting thread when the last
    // error does not tell (0: not looked at).
    int connectError;
    unsigned int connectRecord;
    // A fault in the session: the code the first ask fails with (Unanswered: it succeeds),
    // and whether the connection ends by itself.
    int askFailure;
    bool connectionEnds;
    // The host no longer reads: the code that a write waiting for room fails with once the
    // connection is closed (0: the host reads on).
    int blockedWriteFailure = 0;
};

const FaultCase Cases[] = {
    // The block went out and no reply was read.
    {"negotiation", Applies::Both, 23, 0, Unanswered, true},
    // The transport's set-up failed (11002), the TLS handshake failed (11148): the last error
    // is left as it was.
    {"keyexchange", Applies::DesOnly, 0, 11002, Unanswered, true},
    {"tls", Applies::TlsOnly, 0, 11148, Unanswered, true},
    {"handshake", Applies::Both, 25, 0, Unanswered, true},
    // The connection ends; the session destroys it, which ends the ask's wait.
    {"mid-batch", Applies::Both, -1, 0, Released, true},
    {"mid-header", Applies::Both, -1, 0, Released, true},
    {"garbage", Applies::Both, -1, 0, Released, true},
    // Any positive length is taken: the bytes after it are read as that packet's, and the ask
    // waits out its time-out.
    {"lying-length", Applies::Both, -1, 0, NoReply, false},
    {"unknown-channels", Applies::Both, -1, 0, Unanswered, false},
    {"stray-reply", Applies::Both, -1, 0, Unanswered, false},
    {"stop-reading", Applies::Both, -1, 0, NoReply, false, StreamFailure},
};

bool appliesTo(FaultCase const& c, Transport transport)
{
    return c.applies == Applies::Both || (c.applies == Applies::TlsOnly) == (transport == Transport::Tls);
}

// Whether the held object has no holder but the caller's one reference.
template <class T>
bool onlyHeldHere(CS_RCPtr<T*> const& held)
{
    const int count = held->addRef();
    held->removeRef();
    return count == 2;
}

// The system call that the thread sleeps in, from /proc; -1 when it runs or cannot be told.
long sleepingSyscall(pid_t thread)
{
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    in >> number;
    return in ? number : -1;
}

// A write that waits for room: in the socket's send, or polling for room (TLS).
bool isWaitForRoom(long number)
{
    static const std::set<long> waits{SYS_write, SYS_writev, SYS_sendto, SYS_sendmsg, SYS_poll, SYS_ppoll};
    return waits.count(number) != 0;
}

// What the client's objects of one connection are, kept to see that nothing else holds them.
struct Held {
    CS_RCPtr<CS_Connection*> connection;
    CS_RCPtr<CS_Bridge*> bridge;
    CS_RCPtr<CS_Channel*> channel;

    // Each goes once nothing but this holds it; the bridge keeps its closed channels until it
    // goes. A channel that the peer opened is destroyed on its dispatcher's thread, which holds
    // it and its bridge until then.
    void expectFreed()
    {
        EXPECT_TRUE(!connection || eventually([&] { return onlyHeldHere(connection); })) << "the connection is freed";
        connection.reset();
        EXPECT_TRUE(!bridge || eventually([&] { return onlyHeldHere(bridge); })) << "the bridge is freed";
        bridge.reset();
        EXPECT_TRUE(!channel || eventually([&] { return onlyHeldHere(channel); }))
            << "the asking thread's channel is freed";
        channel.reset();
    }
};

class FaultInjection : public ::testing::TestWithParam<Transport> {
protected:
    FaultInjection() { CS_ComponentServer::initialize(0, 0); }
    ~FaultInjection() override { CS_ComponentServer::shutdown(); }

    void SetUp() override
    {
        // A first connection starts what the process keeps for every later one: among it the
        // dispatcher thread shared by bridge channels without a listener, brought up here by
        // the host's data on such a channel.
        PythonBridgeHost host(GetParam());
        BridgeClient client;
        host.connect(client);
        ASSERT_TRUE(client.asker->ask(1, 10, Generous));
        const size_t threads = ProcessCounts::now().threads;
        CS_RCPtr<CS_BridgeChannel*> unheard = client.bridge->createChannel(0, -1);
        CS_OutRequest flood(CS_RCPtr<CS_Component*>(client.asker), CS_RCPtr<CS_Channel*>(unheard), Flood);
        flood.channel()->writeInt(16);
        flood.execute();
        flood.release();
        EXPECT_TRUE(eventually([&] { return ProcessCounts::now().threads > threads; }));
        unheard.reset();
        client.end();
    }

    // The host has stopped reading: the client's one-way writes fill the socket until a write
    // sleeps; closing the connection makes that write fail with the code given.
    static void expectBlockedWriteFailsWhenClosed(BridgeClient& client, PythonHost& host, int expected)
    {
        std::atomic<pid_t> writer{0};
        std::promise<int> failure;
        std::future<int> failed = failure.get_future();
        // Bytes that do not compress, so that a few writes fill the socket.
        PatternBytes bulk(65536);
        std::mt19937 random(26);
        std::generate(bulk.begin(), bulk.end(), [&] { return static_cast<unsigned char>(random()); });
        std::thread writing([&] {
            writer = static_cast<pid_t>(::syscall(SYS_gettid));
            int code = -1;
            while (code == -1)
                code = client.asker->sendFailure(Bulk, bulk);
            failure.set_value(code);
        });
        const bool blocked = eventually([&] { return writer != 0 && isWaitForRoom(sleepingSyscall(writer)); });
        EXPECT_TRUE(blocked) << "a write of the client waits for the host that does not read";
        // A reading thread stopped by the close holds its connection until its very end.
        CS_RCPtr<CS_ConnectionThread*> reading = client.connection->getReadingThread();
        client.connection->close();
        // The write has failed; the descriptor's close, on the writing thread as the last user of
        // the socket, lingers (30 s) until the host has read what was sent.
        host.command("release");
        if (failed.wait_for(std::chrono::milliseconds(Generous)) != std::future_status::ready) {
            writing.detach();
            FAIL() << "the write hangs after its connection was closed";
        }
        writing.join();
        waitForThreadEnd(reading);
        EXPECT_EQ(failed.get(), expected);
    }

    void run(FaultCase const& c)
    {
        PythonBridgeHost host(GetParam(), {"--fault", c.fault});
        const ProcessCounts before = ProcessCounts::now();
        Held held;
        {
            BridgeClient client;
            EndListener listener;
            CS_ComponentServer::setLastError(0);
            clearLastError();
            int connectError = -1;
            try {
                host.connect(client);
            } catch (corvane::Exception const&) {
                connectError = CS_ComponentServer::getLastError();
                if (c.connectRecord != 0) {
                    EXPECT_EQ(lastError(), c.connectRecord);
                }
            }
            EXPECT_EQ(connectError, c.connectError);
            held.connection = client.connection;
            held.bridge = client.bridge;
            if (connectError == -1) {
                client.connection->selectListener(&listener);
                int askFailure = 0;
                const unsigned int wait = c.askFailure == NoReply ? ShortWait : Generous;
                std::thread asking([&, asker = client.asker, bridge = client.bridge] {
                    held.channel = bridge->getChannel(true);
                    askFailure = asker->askFailure(1, AskedSize, wait);
                });
                if (c.connectionEnds) {
                    // As the session does: the connection that ended is destroyed, which ends
                    // the wait on its bridge.
                    EXPECT_EQ(listener.ended.wait(Generous), WAIT_OBJECT_0) << "the connection ends";
                    endClient(client.connection);
                }
                asking.join();
                EXPECT_EQ(askFailure, c.askFailure);
                if (!c.connectionEnds) {
                    EXPECT_NE(listener.ended.wait(0), WAIT_OBJECT_0) << "the connection goes on";
                }
                if (c.askFailure == Unanswered) {
                    EXPECT_TRUE(client.asker->ask(2, 5000, Generous)) << "and serves the next request";
                }
                if (c.blockedWriteFailure != 0) {
                    expectBlockedWriteFailsWhenClosed(client, host.host(), c.blockedWriteFailure);
                }
            }
            client.end();
        }
        held.expectFreed();
        EXPECT_TRUE(eventually([&] { return ProcessCounts::now() == before; }))
            << "threads " << ProcessCounts::now().threads << " (" << before.threads << " before), descriptors "
            << ProcessCounts::now().descriptors << " (" << before.descriptors << " before)";

        BridgeClient fresh;
        ASSERT_NO_THROW(host.connect(fresh)) << "a new connection after the fault";
        EXPECT_TRUE(fresh.asker->ask(1, AskedSize, Generous));
        fresh.end();
        EXPECT_TRUE(eventually([&] { return ProcessCounts::now() == before; })) << "after the new connection";
        const std::vector<std::string> lines = host.host().stop();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "fault " + std::string(c.fault)), lines.end())
            << "the host injected the fault";
        EXPECT_EQ(host.host().violations(), std::vector<std::string>{});
    }
};

TEST_P(FaultInjection, TheClientReportsFreesEverythingAndConnectsAgain)
{
    for (FaultCase const& c : Cases) {
        if (!appliesTo(c, GetParam()))
            continue;
        SCOPED_TRACE(c.fault);
        run(c);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, FaultInjection, ::testing::Values(Transport::Tls, Transport::DesPackets),
                         [](::testing::TestParamInfo<Transport> const& info) { return testNameOf(info.param); });

} // namespace
