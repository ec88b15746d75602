// Connections over loopback sockets: a client connection and the accepting side of the same
// connection in one process.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ChannelListener.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_ConnectionListener.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_ReplyQueue.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionThread.h"
#include "jutl/Signal.h"
#include "tests/support/Failures.h"
#include "tests/support/LoopbackConnections.h"
#include "tests/support/SituationRecorder.h"
#include "tests/support/TwoTrees.h"

namespace {

using Options = corvane::ProtocolNegotiator::Options;

constexpr CS_RequestId Increment = 0x600;  // int -> int + 1
constexpr CS_RequestId Sum = 0x601;        // int n, n bytes -> int sum of the bytes
constexpr CS_RequestId AskBack = 0x602;    // asks the sender's twin for Increment of 7, answers its result
constexpr CS_RequestId Silent = 0x603;     // read, never answered
constexpr CS_RequestId AskAround = 0x604;  // asks the sender's twin for AskBack, answers its result

// A component that answers its twin's test requests.
class EchoComponent : public CS_Component {
public:
    // Runs on whichever thread reads the request. Each case reads its whole argument before it
    // answers or asks on, so no bytes of the request are left in front of the next one.
    void processRequest(int requestId, CS_Channel* channel) override
    {
        switch (requestId) {
        case Increment: {
            int value = channel->readInt();
            answer(channel, value + 1);
            return;
        }
        case Sum: {
            int n = channel->readInt();
            // The count comes first on the channel and sizes the buffer, so a sender has to write
            // exactly that many bytes after it; readFully waits for all of them.
            std::vector<unsigned char> data(static_cast<size_t>(n));
            channel->readFully(data.data(), 0, n);
            int sum = 0;
            for (unsigned char b : data)
                sum += b;
            answer(channel, sum);
            // Set only after the answer was flushed, so a test that waits for it knows that the
            // reply has already left.
            answered.set();
            return;
        }
        // The argument is unused but still read, and reading is stopped before the nested request
        // goes out over the same connection. The twin answers Increment of 7 with 8, and that 8
        // becomes this answer.
        case AskBack: {
            channel->readInt();
            channel->stopReading();
            answer(channel, ask(CS_RCPtr<CS_Component*>(this), Increment, 7));
            return;
        }
        // One level deeper than AskBack. Asked by the client's twin, the peer asks the client for
        // AskBack, the client asks the peer for Increment of 7, and the 8 travels back through
        // both handlers to the first sender.
        case AskAround: {
            channel->readInt();
            channel->stopReading();
            answer(channel, ask(CS_RCPtr<CS_Component*>(this), AskBack, 0));
            return;
        }
        // The signal tells the test that the request has arrived; as no answer follows, the sender
        // stays in its wait until a time-out or the end of the connection.
        case Silent:
            channel->readInt();
            silentSeen.set();
            return;
        default:
            // Ids without a case here, such as the 0x6FF of sendUnknownRequest, fall to the base
            // class.
            CS_Component::processRequest(requestId, channel);
        }
    }

    // Sends a request with one int argument and waits for the int it is answered with.
    static int ask(CS_RCPtr<CS_Component*> const& sender, CS_RequestId id, int argument, int ms = 10000)
    {
        // The order matters: the argument is written first, the reply is tied to the request
        // before execute sends it and waits, and the result is read from the same channel before
        // anything is released. An ms of -1 waits without limit. When execute throws, the explicit
        // releases are skipped and cleanup is left to the two destructors.
        CS_OutRequest request(sender, id);
        CS_Channel* channel = request.channel();
        channel->writeInt(argument);
        CS_InRequest reply(request);
        request.execute(reply, ms);
        int result = channel->readInt();
        reply.release();
        request.release();
        return result;
    }

    Signal silentSeen;
    Signal answered;

private:
    void answer(CS_Channel* channel, int value)
    {
        // Without a prepared reply nothing may be written to the channel, so the handler fails
        // with 3014 instead.
        if (!prepareReply(channel))
            throw CS_Exception(3014);
        channel->writeInt(value);
        channel->flush();
    }
};

// Counts what a connection reports. The counters are atomic because the calls can come from a
// reading thread while the test thread looks at them.
class CountingListener : public CS_ConnectionListener {
public:
    void connectionInitialized(CS_RCPtr<CS_Connection*> const&) override { ++initialized; }
    void connectionEnded(CS_RCPtr<CS_Connection*> const& connection) override
    {
        // Stored before the signal is set, so a test that has waited for endedSignal can read it.
        // It is a counted reference that keeps the connection alive, which is why tests reset it
        // before the fixture cleans up.
        ended = connection;
        ++endings;
        endedSignal.set();
    }

    std::atomic<int> initialized{0};
    std::atomic<int> endings{0};
    CS_RCPtr<CS_Connection*> ended;
    Signal endedSignal;
};

// Holds both ends of one connection in a single process: client is the connecting side, peer the
// connection that the host accepted for it. Tests may replace either end, but they add each new
// client reading thread to clientThreads so that end() can wait for it.
class ConnectionTest : public ::testing::Test {
protected:
    ConnectionTest() { CS_ComponentServer::initialize(0, 0); }
    ~ConnectionTest() override
    {
        // Connections and their threads have to be gone before the component server is shut down.
        end();
        CS_ComponentServer::shutdown();
    }

    // Ends both sides and waits for every reading thread of the client.
    void end()
    {
        // The twins let go of their connections first, then the client is destroyed, then the
        // accepting side and its host go. The threads are waited for last, when nothing is left to
        // keep them reading. Tests that loop call this after each round and the destructor calls
        // it once more, so it has to work on an emptied fixture too.
        clientTwin.reset();
        peerTwin.reset();
        destroyAndWait(client);
        peer.reset();
        host.reset();
        for (CS_RCPtr<CS_ConnectionThread*> const& thread : clientThreads)
            waitForReadingThread(thread);
        clientThreads.clear();
    }

    void connect(Options options = 0x3a00, int chunk = 4096)
    {
        host = std::make_unique<LoopbackHost>(options, chunk);
        client = CS_Connection::create();
        negotiator = new TestNegotiator(options, chunk);
        client->connect(L"127.0.0.1", host->port(), negotiator);
        // Kept separately because end() destroys the client before it waits for the thread.
        clientThreads.push_back(client->getReadingThread());
        peer = host->next();
        ASSERT_TRUE(peer);
    }

    void addTwins(unsigned int id = 5)
    {
        // Both sides attach under the same id and class name; that pairing is what makes a request
        // from one twin arrive at the other.
        clientTwin = attachComponent<EchoComponent>(CS_RCPtr<CS_Component*>(client), id, L"Test::Echo");
        peerTwin = attachComponent<EchoComponent>(CS_RCPtr<CS_Component*>(peer), id, L"Test::Echo");
    }

    CS_ConnectionChannel* channelOf(CS_RCPtr<CS_Connection*> const& connection)
    {
        return dynamic_cast<CS_ConnectionChannel*>(connection->getChannel(true).get());
    }

    std::unique_ptr<LoopbackHost> host;
    CS_RCPtr<CS_Connection*> client;
    CS_RCPtr<CS_Connection*> peer;
    CS_RCPtr<corvane::ProtocolNegotiator*> negotiator;
    CS_RCPtr<EchoComponent*> clientTwin;
    CS_RCPtr<EchoComponent*> peerTwin;
    std::vector<CS_RCPtr<CS_ConnectionThread*>> clientThreads;
};

TEST_F(ConnectionTest, RequestsAndRepliesTravelBothWaysFramedOrNotAndInSmallReads)
{
    // The bit 0x800 decides about framing: it is set in 0x3a00 and 0x2a00 and clear in 0x2200. The
    // small chunks 1, 3 and 7 make values such as a four-byte int arrive in pieces.
    struct Case {
        Options options;
        int chunk;
    } const cases[] = {{0x3a00, 4096}, {0x3a00, 1}, {0x3a00, 3}, {0x2a00, 7}, {0x2200, 4096}, {0x2200, 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "options 0x" << c.options << std::dec << ", chunk " << c.chunk);
        connect(c.options, c.chunk);
        addTwins();
        EXPECT_EQ(client->getRole(), CS_Connection::Connecting);
        EXPECT_EQ(peer->getRole(), CS_Connection::Accepting);
        // Each side's remote id has to be the other's local id, which shows that the handshake
        // carried the ids in both directions.
        EXPECT_EQ(client->getRemoteId(), peer->getLocalId());
        EXPECT_EQ(peer->getRemoteId(), client->getLocalId());
        EXPECT_EQ(channelOf(client)->isFramed(), (c.options & 0x800) != 0);
        // Compared as a whole, 0x363, so a missing step fails the test and so does an additional
        // one.
        EXPECT_EQ(client->getConnectSteps(), 0x1u | 0x2 | 0x20 | 0x40 | 0x100 | 0x200);

        EXPECT_EQ(EchoComponent::ask(CS_RCPtr<CS_Component*>(clientTwin), Increment, 41), 42);
        EXPECT_EQ(EchoComponent::ask(CS_RCPtr<CS_Component*>(peerTwin), Increment, -5), -4);

        // A block that leaves in several packets and ends its frame with an empty one.
        {
            CS_OutRequest request(CS_RCPtr<CS_Component*>(clientTwin), Sum);
            CS_Channel* channel = request.channel();
            // 9000 bytes of value 3 add up to 27000, so a lost, repeated or shifted byte changes
            // the answer.
            std::vector<unsigned char> data(9000, 3);
            channel->writeInt(9000);
            channel->write(data.data(), 9000);
            CS_InRequest reply(request);
            request.execute(reply, 10000);
            EXPECT_EQ(channel->readInt(), 27000);
            reply.release();
            request.release();
        }
        // The reading thread's handler asks back and waits while the reading thread is busy:
        // it reads the connection itself.
        EXPECT_EQ(EchoComponent::ask(CS_RCPtr<CS_Component*>(clientTwin), AskBack, 0), 8);

        // The next round connects anew with other options, so both ends of this one have to be
        // gone first.
        end();
    }
}

// Without buffering below the channel, a request of more than one buffer leaves before its
// sender waits; the peer may answer first.
// The test thread waits for its reply through the reading thread, holding the mode lock; the
// host's answer needs a handler on the client's reading thread that waits for a reply itself.
TEST_F(ConnectionTest, HandlerOnTheReadingThreadWaitsWhileAnotherThreadWaitsOnTheSameConnection)
{
    connect();
    addTwins();
    constexpr int Bound = 10000;
    const auto start = std::chrono::steady_clock::now();
    // Stays -1 when the wait fails with an exception, so the failure shows in the expectations
    // below, together with the time it took, instead of ending the test at the throw.
    int answer = -1;
    try {
        answer = EchoComponent::ask(CS_RCPtr<CS_Component*>(clientTwin), AskAround, 0, Bound);
    } catch (CS_Exception const&) {
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer, 8) << "the reading thread's wait and the test thread's both completed";
    // A quarter of the bound is 2500 ms. A nested wait that got through only because some time-out
    // expired could still give the right answer, and this limit is there to catch it.
    EXPECT_LT(elapsed, std::chrono::milliseconds(Bound / 4)) << "well inside the time-out";
}

// A requester that takes longer than the reading thread's hand-over wait to read its reply: the
// reading thread waits on rather than skipping the frame under the reader, and the connection
// goes on carrying requests.
TEST_F(ConnectionTest, ReplyReadSlowerThanTheHandOverWaitIsReadWhole)
{
    connect();
    addTwins();
    CS_OutRequest request(CS_RCPtr<CS_Component*>(clientTwin), Increment);
    CS_Channel* channel = request.channel();
    channel->writeInt(41);
    CS_InRequest reply(request);
    request.execute(reply, 10000);
    // Nobody sets this signal, so the wait is a plain delay, 500 ms longer than the hand-over
    // wait, during which the reply lies unread on the connection.
    Signal nobody;
    nobody.wait(CS_ReplyQueue::HandoverWait + 500);
    EXPECT_EQ(channel->readInt(), 42);
    reply.release();
    request.release();
    EXPECT_EQ(EchoComponent::ask(CS_RCPtr<CS_Component*>(clientTwin), Increment, 1), 2) << "the connection goes on";
}

TEST_F(ConnectionTest, ReplyThatArrivesBeforeItsRequesterWaitsIsHandedOver)
{
    // Only the unframed options are used here, because the peer has to be able to read the whole
    // request before execute is called.
    for (Options options : {0x2200u}) {
        SCOPED_TRACE(testing::Message() << std::hex << "options 0x" << options);
        connect(options);
        addTwins();
        CS_OutRequest request(CS_RCPtr<CS_Component*>(clientTwin), Sum);
        CS_Channel* channel = request.channel();
        std::vector<unsigned char> data(5000, 2);
        channel->writeInt(5000);
        channel->write(data.data(), 5000);
        // Holds the requester back until the peer has sent its answer, so execute starts to wait
        // for a reply that is already on its way or there. The sum is 5000 times 2, or 10000.
        ASSERT_EQ(peerTwin->answered.wait(10000), 0u);
        CS_InRequest reply(request);
        request.execute(reply, 10000);
        EXPECT_EQ(channel->readInt(), 10000);
        reply.release();
        request.release();
        EXPECT_EQ(EchoComponent::ask(CS_RCPtr<CS_Component*>(clientTwin), Increment, 1), 2) << "the connection lives on";
        end();
    }
}

// The client's twin has no handler for the request, whose bytes span several packets.
void sendUnknownRequest(CS_RCPtr<EchoComponent*> const& sender)
{
    // EchoComponent has no case for 0x6FF. The handler therefore leaves the count and 5000 bytes
    // unread, and what follows depends on whether the connection can find the end of the request.
    // execute is called without a reply, so the sender does not wait.
    CS_OutRequest request(CS_RCPtr<CS_Component*>(sender), 0x6FF);
    CS_Channel* channel = request.channel();
    std::vector<unsigned char> data(5000, 9);
    channel->writeInt(5000);
    channel->write(data.data(), 5000);
    request.execute();
    request.release();
}

TEST_F(ConnectionTest, FailedRequestIsSkippedWithItsFrameOrEndsAnUnframedConnection)
{
    for (Options options : {0x3a00u, 0x2200u}) {
        bool framed = (options & 0x800) != 0;
        SCOPED_TRACE(framed);
        connect(options);
        addTwins();
        CS_RCPtr<SituationRecorder*> capture(new SituationRecorder());
        // The monitor belongs to the client because the request is sent by the peer's twin, so the
        // client's side is the one that fails to process it.
        client->setProgramMonitor(CS_RCPtr<CS_ProgramMonitor*>(capture), CS_Component::ExecuteLocally);
        CountingListener listener;
        client->selectListener(&listener);
        sendUnknownRequest(peerTwin);
        if (framed) {
            // With a frame the rest of the failed request can be skipped. This round trip also
            // orders the test: the client can answer it only after it got past the failed request,
            // so the recovery text can be looked for without waiting.
            EXPECT_EQ(EchoComponent::ask(CS_RCPtr<CS_Component*>(peerTwin), Increment, 1), 2) << "the next request is read";
            EXPECT_TRUE(capture->hasText(L"Protocol error recovery succeeded."));
            EXPECT_EQ(listener.endings, 0);
            // The listener is a local of this round, so it is taken off before end() closes the
            // connection.
            client->selectListener(nullptr);
        } else {
            // Without a frame there is no telling where the next request begins, so the connection
            // ends. That happens on the reading thread, hence the wait before the count is read.
            ASSERT_EQ(listener.endedSignal.wait(10000), 0u);
            EXPECT_EQ(listener.endings, 1);
            EXPECT_FALSE(capture->hasText(L"Protocol error recovery succeeded."));
            // Drops the listener's reference so that end() is not left with a connection still
            // held here.
            listener.ended.reset();
        }
        end();
    }
}

TEST_F(ConnectionTest, LateReplyIsAProtocolErrorThatAFrameSurvives)
{
    connect();
    addTwins();
    CS_RCPtr<SituationRecorder*> capture(new SituationRecorder());
    client->setProgramMonitor(CS_RCPtr<CS_ProgramMonitor*>(capture), CS_Component::ExecuteLocally);
    {
        CS_OutRequest request(CS_RCPtr<CS_Component*>(clientTwin), Silent);
        request.channel()->writeInt(1);
        CS_InRequest reply(request);
        clearLastError();
        // The peer never answers Silent, so the 50 ms run out and the requester gives up; from
        // here on nobody waits for this reply.
        EXPECT_THROW(request.execute(reply, 50), CS_Exception);
        EXPECT_EQ(lastError(), 11126u);
        reply.release();
        request.release();
    }
    // The peer must have read the request before the late reply is sent, so that the two do not
    // overlap on its side.
    ASSERT_EQ(peerTwin->silentSeen.wait(10000), 0u);
    {
        // Builds a reply by hand: a request that carries the reply id, sent over the peer's own
        // channel. The client receives it when no requester is waiting, which it treats as a
        // protocol error.
        CS_OutRequest late(CS_RCPtr<CS_Component*>(peerTwin), peer->getChannel(true), corvane::ReplyRequestId);
        late.channel()->writeInt(99);
        late.execute();
        late.release();
    }
    // Recovery happens on the client's reading thread, so the text has to be waited for rather
    // than checked at once.
    ASSERT_TRUE(capture->waitForText(L"Protocol error recovery succeeded.", 10000));
    EXPECT_EQ(EchoComponent::ask(CS_RCPtr<CS_Component*>(clientTwin), Increment, 3), 4) << "a later reply finds its waiter";
}

TEST_F(ConnectionTest, DisconnectOptionIsStoredByTheConnectingSideAndAskedForByTheAcceptingSide)
{
    connect();
    // The setter returns the value it replaces: 1 at the start, then 5, then 7. The peer's calls
    // change what the client stores, so the chain continues across both sides.
    EXPECT_EQ(peer->setDisconnectOption(5), 1);
    EXPECT_EQ(client->getDisconnectOption(), 5);
    EXPECT_EQ(peer->setDisconnectOption(7), 5);
    EXPECT_EQ(client->getDisconnectOption(), 7);
    EXPECT_EQ(client->setDisconnectOption(9), 7);

    CS_RCPtr<CS_Connection*> loose = CS_Connection::create();
    EXPECT_EQ(loose->setDisconnectOption(3), 0) << "a connection without a role serves no option";
    CS_Connection::destroy(loose, true);
}

TEST_F(ConnectionTest, ListenerHearsTheStartOnceAndTheEndOnceAndDecidesAboutTheConnection)
{
    // Set up by hand instead of through connect(), because the listener has to be in place before
    // the connection starts in order to hear that start.
    host = std::make_unique<LoopbackHost>();
    client = CS_Connection::create();
    CountingListener listener;
    EXPECT_EQ(client->selectListener(&listener), nullptr);
    client->connect(L"127.0.0.1", host->port(), CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00)));
    clientThreads.push_back(client->getReadingThread());
    peer = host->next();
    ASSERT_TRUE(peer);
    EXPECT_EQ(listener.initialized, 1);
    EXPECT_EQ(client->getMode(), CS_Connection::Duplex);

    destroyAndWait(peer);
    ASSERT_EQ(listener.endedSignal.wait(10000), 0u);
    EXPECT_EQ(listener.endings, 1);
    EXPECT_EQ(listener.ended, client);
    EXPECT_EQ(client->selectListener(nullptr), nullptr) << "the listener was forgotten before it was told";
    CS_RCPtr<CS_Connection*> registered;
    // The connection has ended but is still registered, as a listener was there to take charge of
    // it. Without a listener it removes itself, as the next test shows.
    EXPECT_TRUE(CS_Connection::lookup(client->getLocalId(), registered)) << "the listener destroys it, not the thread";
    registered.reset();
    listener.ended.reset();
}

TEST_F(ConnectionTest, WithoutListenerTheEndedConnectionDestroysItself)
{
    connect();
    // The id and the thread are taken while the connection is alive, since the checks need them
    // after it has destroyed itself.
    unsigned int id = client->getLocalId();
    CS_RCPtr<CS_ConnectionThread*> thread = client->getReadingThread();
    destroyAndWait(peer);
    // The connection is destroyed from its own reading thread, so only the end of that thread
    // makes the lookup below reliable.
    waitForReadingThread(thread);
    CS_RCPtr<CS_Connection*> registered;
    EXPECT_FALSE(CS_Connection::lookup(id, registered));
    EXPECT_TRUE(client->isClosed());
    EXPECT_FALSE(client->getChannel(true));
}

TEST_F(ConnectionTest, RequesterWaitingWithoutLimitIsWokenWhenTheConnectionEnds)
{
    connect();
    addTwins();
    std::atomic<int> code{-1};
    Signal waiting;
    std::thread requester([&] {
        code = failureCode([&] { EchoComponent::ask(CS_RCPtr<CS_Component*>(clientTwin), Silent, 1, -1); });
        waiting.set();
    });
    // The request must have reached the peer before the peer is destroyed; otherwise the requester
    // might fail while sending instead of being woken from its wait.
    ASSERT_EQ(peerTwin->silentSeen.wait(10000), 0u);
    destroyAndWait(peer);
    EXPECT_EQ(waiting.wait(10000), 0u) << "the wait ends with the connection";
    requester.join();
    EXPECT_NE(code, -1);
}

// Two requesters without limit: one waits for its reply, holding the connection's mode lock for
// the whole wait, the other for the mode lock. A close from another thread ends both.
TEST_F(ConnectionTest, CloseFromAnotherThreadEndsTwoRequestersWaitingWithoutLimit)
{
    connect();
    addTwins(5);
    CS_RCPtr<EchoComponent*> secondClient =
        attachComponent<EchoComponent>(CS_RCPtr<CS_Component*>(client), 6, L"Test::Echo");
    CS_RCPtr<EchoComponent*> secondPeer = attachComponent<EchoComponent>(CS_RCPtr<CS_Component*>(peer), 6, L"Test::Echo");
    std::atomic<int> ended{0};
    Signal bothEnded;
    std::vector<std::thread> requesters;
    // The loop variable is captured by value, because each thread outlives its turn of the loop.
    // The pointers lead to the fixture's member and to a local, both of which last until the join.
    for (CS_RCPtr<EchoComponent*> const* sender : {&clientTwin, &secondClient})
        requesters.emplace_back([&, sender] {
            failureCode([&] { EchoComponent::ask(CS_RCPtr<CS_Component*>(*sender), Silent, 1, -1); });
            // The atomic increment gives the value 2 to exactly one thread, so the signal is set
            // once and only after both requests have ended.
            if (++ended == 2)
                bothEnded.set();
        });
    bool seen = false;
    // Either requester may get the mode lock first, so both peers are polled. One that has been
    // heard is enough, as the other request cannot go out meanwhile. With 50 ms for each wait, 100
    // turns come to about ten seconds.
    for (int turn = 0; turn < 100 && !seen; ++turn)
        seen = peerTwin->silentSeen.wait(50) == 0 || secondPeer->silentSeen.wait(50) == 0;
    EXPECT_TRUE(seen) << "one request went out and waits for its reply";
    EXPECT_TRUE(client->close());
    EXPECT_EQ(bothEnded.wait(10000), 0u) << "both waits end with the close";
    // The threads use secondClient and the local signal, so they are joined before any of these
    // go.
    for (std::thread& requester : requesters)
        requester.join();
    secondClient.reset();
    secondPeer.reset();
}

TEST_F(ConnectionTest, CloseIsDoneOnceAndLeavesNoChannel)
{
    connect();
    CS_RCPtr<CS_ConnectionThread*> thread = client->getReadingThread();
    EXPECT_TRUE(client->getChannel(true));
    EXPECT_TRUE(client->close());
    // Closing clears the steps recorded while connecting and leaves 0x10 alone; the second close
    // succeeds too and changes nothing.
    EXPECT_EQ(client->getConnectSteps(), 0x10u);
    EXPECT_TRUE(client->close());
    EXPECT_EQ(client->getConnectSteps(), 0x10u);
    EXPECT_FALSE(client->getChannel(true)) << "a closed connection hands out no channel";
    EXPECT_EQ(client->postCloseMessage(), 0);
    EXPECT_TRUE(client->release());
    EXPECT_TRUE(client->release());
    waitForReadingThread(thread);
}

TEST_F(ConnectionTest, WouldBlockDuringNegotiationResumesWithoutASecondSocket)
{
    host = std::make_unique<LoopbackHost>();
    client = CS_Connection::create();
    // The plain pointer is kept to read the counters later; the counted pointer in the fixture
    // owns the negotiator and must hold it across both connect calls.
    auto* blocking = new TestNegotiator(0x3a00);
    blocking->wouldBlockCalls = 1;
    negotiator = blocking;
    clearLastError();
    try {
        client->connect(L"127.0.0.1", host->port(), negotiator);
        FAIL() << "the first call would block";
    } catch (corvane::Exception& e) {
        EXPECT_EQ(e.getMessageCode(), 11376u);
    }
    // The interrupted connect keeps its socket open. The second call has to go on with it, which
    // the unchanged descriptor and the host's single accepted connection both confirm.
    int descriptor = client->toDescriptor();
    EXPECT_NE(descriptor, 0);
    client->connect(L"127.0.0.1", host->port(), negotiator);
    clientThreads.push_back(client->getReadingThread());
    EXPECT_EQ(client->toDescriptor(), descriptor);
    peer = host->next();
    ASSERT_TRUE(peer);
    EXPECT_EQ(host->acceptedCount(), 1);
    EXPECT_EQ(blocking->negotiations, 1);
}

TEST_F(ConnectionTest, FailedConnectsSetTheLastErrorAndMakeNoSocket)
{
    // The host is used only to obtain a port; once it stops accepting, connecting to that port is
    // refused.
    LoopbackHost closed;
    int port = closed.port();
    closed.stopAccepting();
    // situation is the code left in the default program monitor, lastError the one kept by the
    // component server. 0x3800 differs from 0x3a00 only in the missing bit 0x200. The first two
    // cases fail before any socket exists and leave lastError at 0.
    struct Case {
        std::wstring host;
        Options options;
        int situation;
        int lastError;
    } const cases[] = {
        {L"127.0.0.1", 0x3800, 11079, 0},               // may not open a socket
        {std::wstring(256, L'a'), 0x3a00, 3021, 0},     // 256 bytes do not fit
        {L"127.0.0.1", 0x3a00, 11114, 25},              // refused
        {L"no-such-host.invalid", 0x3a00, 11223, 24},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.situation);
        CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
        // Both error stores are cleared in each round, so a code left by the previous case cannot
        // satisfy the checks.
        CS_ComponentServer::setLastError(0);
        clearLastError();
        bool threw = false;
        try {
            connection->connect(c.host.c_str(), port, CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(c.options)));
        } catch (CS_Exception&) {
            threw = true;
        }
        EXPECT_TRUE(threw);
        CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
        EXPECT_EQ(static_cast<int>(monitor->getLastError()), c.situation);
        EXPECT_EQ(CS_ComponentServer::getLastError(), c.lastError);
        if (c.situation == 11079 || c.situation == 3021) {
            EXPECT_EQ(connection->toDescriptor(), 0) << "no socket was made";
        }
        EXPECT_TRUE(connection->isClosed());
        CS_Connection::destroy(connection, true);
    }
}

TEST_F(ConnectionTest, HostOfExactly255BytesIsTried)
{
    LoopbackHost closed;
    CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
    clearLastError();
    // The name still cannot be resolved, so connect throws either way. What counts is that the
    // code is not 3021: 255 characters pass the length check that 256 fail.
    EXPECT_THROW(connection->connect(std::wstring(255, L'a').c_str(), closed.port(),
                                     CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00))),
                 CS_Exception);
    EXPECT_NE(CS_ProgramMonitor::getDefaultMonitor()->getLastError(), 3021u);
    CS_Connection::destroy(connection, true);
}

TEST_F(ConnectionTest, DuplicateAskedByTheAcceptingSideConnectsAgainFromTheConnectingSide)
{
    connect();
    CS_RCPtr<CS_Connection*> copy = peer->duplicate(10000);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getRole(), CS_Connection::Accepting);
    // The duplicate is an ordinary accepted connection, so the host hands out the very same
    // object.
    EXPECT_EQ(host->next(), copy);
    CS_RCPtr<CS_Connection*> clientCopy;
    // Both ends live in one process, so the connecting end of the copy can be found in the shared
    // registry by the id its peer knows it by.
    ASSERT_TRUE(CS_Connection::lookup(copy->getRemoteId(), clientCopy));
    clientThreads.push_back(clientCopy->getReadingThread());
    EXPECT_EQ(clientCopy->getRole(), CS_Connection::Connecting);
    EXPECT_EQ(clientCopy->getRemoteId(), copy->getLocalId());
    destroyAndWait(clientCopy);
    copy.reset();

    // A connecting side that cannot connect again answers 0 and its last error.
    host->stopAccepting();
    clearLastError();
    EXPECT_FALSE(peer->duplicate(10000));
}

TEST_F(ConnectionTest, ReconnectOpensAClosedConnectionAgainWithAFreshNegotiator)
{
    connect();
    // Taken before the close, because reconnect gives the client a new reading thread and the old
    // one still has to be waited for.
    CS_RCPtr<CS_ConnectionThread*> first = client->getReadingThread();
    client->close();
    destroyAndWait(peer);
    waitForReadingThread(first);
    EXPECT_TRUE(client->reconnect(nullptr));
    clientThreads.push_back(client->getReadingThread());
    peer = host->next();
    ASSERT_TRUE(peer);
    // The host counts 2 because reconnect makes a new socket, unlike the resumed connect above,
    // which stays at 1.
    EXPECT_EQ(host->acceptedCount(), 2);
    EXPECT_EQ(client->getRemoteId(), peer->getLocalId());
    EXPECT_FALSE(client->isClosed());
    EXPECT_FALSE(peer->reconnect(nullptr)) << "the accepting side does not reconnect";
}

TEST_F(ConnectionTest, IdRangesForTheHandshake)
{
    CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
    connection->setIdRange(100, 200);
    unsigned int low = 0, high = 0, next = 0, last = 0;
    EXPECT_TRUE(connection->getIdRanges(low, high, next, last));
    // A low of 0 asks for the connection's own range. Nothing is attached yet, so next stays 0.
    EXPECT_EQ((std::vector<unsigned int>{low, high, next, last}), (std::vector<unsigned int>{100, 200, 0, 0}));

    CS_RCPtr<CS_Component*> three = attachComponent<CS_Component>(CS_RCPtr<CS_Component*>(connection), 3, L"Test::A");
    CS_RCPtr<CS_Component*> nine = attachComponent<CS_Component>(CS_RCPtr<CS_Component*>(connection), 9, L"Test::B");
    low = high = next = last = 0;
    EXPECT_TRUE(connection->getIdRanges(low, high, next, last));
    // next is one above the highest attached id: with 3 and 9 attached it is 10.
    EXPECT_EQ((std::vector<unsigned int>{low, high, next, last}), (std::vector<unsigned int>{100, 200, 10, 0}));

    // The accepting side passes the client's values in: a given low keeps both, fills last.
    low = 7, high = 8, next = 0, last = 0;
    EXPECT_TRUE(connection->getIdRanges(low, high, next, last));
    // The given 7 and 8 stay, next is again 10, and last receives the connection's own upper
    // limit, 200.
    EXPECT_EQ((std::vector<unsigned int>{low, high, next, last}), (std::vector<unsigned int>{7, 8, 10, 200}));
    three.reset();
    nine.reset();
    CS_Connection::destroy(connection, true);

    CS_RCPtr<CS_Connection*> empty = CS_Connection::create();
    empty->setIdRange(100, 200);
    low = 7, high = 8, next = 0, last = 0;
    EXPECT_TRUE(empty->getIdRanges(low, high, next, last));
    // With nothing attached there is no highest id to count from, so next falls back to the
    // connection's own lower limit, 100.
    EXPECT_EQ((std::vector<unsigned int>{low, high, next, last}), (std::vector<unsigned int>{7, 8, 100, 200}));
    CS_Connection::destroy(empty, true);
}

TEST_F(ConnectionTest, ChannelListenersNeedAnIdAboveZeroAndAListener)
{
    CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
    struct Listener : CS_ChannelListener {
        void dataAvailable(CS_Channel*, int) override {}
        bool channelClosed(CS_Channel*) override { return true; }
    } listener;
    CS_ChannelListener* found = nullptr;
    EXPECT_FALSE(connection->addListener(0, &listener));
    EXPECT_FALSE(connection->addListener(-1, &listener));
    EXPECT_FALSE(connection->addListener(4, nullptr));
    EXPECT_TRUE(connection->addListener(4, &listener));
    // The listener is registered under 4, but without a place to store it the lookup reports
    // failure.
    EXPECT_FALSE(connection->lookupListener(4, nullptr));
    EXPECT_TRUE(connection->lookupListener(4, &found));
    EXPECT_EQ(found, &listener);
    found = nullptr;
    EXPECT_TRUE(connection->removeListener(4, &found));
    EXPECT_EQ(found, &listener);
    EXPECT_FALSE(connection->removeListener(4, &found));
    CS_Connection::destroy(connection, true);
}

TEST(ConnectionClass, IsBuiltInAndRefusesPeersWithoutARevision)
{
    // This test has no fixture, so it brackets itself with initialize and shutdown; the class is
    // registered by the former, before any connection exists.
    CS_ComponentServer::initialize(0, 0);
    CS_Class* cls = nullptr;
    ASSERT_TRUE(CS_ComponentServer::getServer()->getClassByName(CS_Connection::m_className, &cls));
    EXPECT_EQ(cls->getVersion(), CS_Version(4, 0, 1, 0));
    struct Case {
        CS_Version peer;
        bool accepted;
    } const cases[] = {{CS_Version(4, 0, 1, 0), true},
                       {CS_Version(4, 0, 7, 3), true},
                       {CS_Version(4, 0, 0, 9), false},
                       {CS_Version(4, 0, -1, 0), false},
                       {CS_Version(4, 1, 1, 0), false}};
    for (Case const& c : cases)
        EXPECT_EQ(cls->getSchema(c.peer), c.accepted);
    CS_Component* made = cls->newInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<CS_Connection*>(made), nullptr);
    // newInstance hands out a plain pointer that the caller gives back through the same class; a
    // null pointer is turned down with false.
    EXPECT_TRUE(cls->release(made));
    EXPECT_FALSE(cls->release(nullptr));
    CS_ComponentServer::shutdown();
}

}  // namespace
