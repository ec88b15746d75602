/*
 * Runs the QVP client and server handshakes over loopback sockets, either against each other or
 * against a scripted peer that writes and expects exact bytes. Both ends block while they wait for
 * the other's message, so the handler under test, or the host where both are real, runs on a
 * thread of its own through Side while the test's thread plays the opposite end. Joining that
 * thread comes before its results are compared. Afterwards the tests look at what the handshake
 * left behind: remote ids, id ranges, options, framing and the last errors.
 */
#include "Streams/VL_InetAddress.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionChannel.h"
#include "cs/connection/QVPClient.h"
#include "cs/connection/QVPoverTCPClient.h"
#include "cs/connection/QVPoverTCPServer.h"
#include "tests/cs/support/ProtocolPeers.h"
#include "tests/support/LoopbackSockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

using corvane::ProtocolHandler;
using corvane::QVPoverTCPClient;
using corvane::QVPoverTCPServer;

namespace {

// The scripted host sends these eight bytes in its first message, expects them echoed by the
// client, and sends them again in message 3.
const Bytes Cookie{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// The code of the CS_Exception that f throws, or -1.
int codeOf(std::function<void()> const& f)
{
    // Another exception type passes through; on a Side thread it would end the process through
    // std::terminate.
    try {
        f();
    } catch (CS_Exception const& e) {
        return static_cast<int>(e.getMessageCode());
    }
    return -1;
}

// Runs f on a thread of its own. finish() joins it and gives the code of the CS_Exception it
// failed with (0 when it did not fail); lastError() is that thread's last error then.
class Side {
public:
    explicit Side(std::function<void()> f)
        : m_thread([this, f] {
              // The -1 for "nothing thrown" becomes 0, while a code such as 11002 stays as it is,
              // so finish() can be compared with 0 for success.
              m_code = std::max(codeOf(f), 0);
              // Both last errors are copied here because they must be asked for on the thread that
              // failed, before it ends.
              m_lastError = corvane::Exception::getLastError();
              m_serverLastError = CS_ComponentServer::getLastError();
          })
    {
    }
    // A failed ASSERT can leave the test before finish(). Destroying a joinable std::thread would
    // terminate the process, and f may still be using the test's locals by reference, so the
    // destructor waits for it.
    ~Side()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    Side(Side const&) = delete;
    Side& operator=(Side const&) = delete;

    int finish()
    {
        // Call this once: a second join on the same thread throws std::system_error. The join also
        // makes the thread's writes visible, which is why the result members are plain integers
        // that may be read only afterwards.
        m_thread.join();
        return m_code;
    }
    unsigned int lastError() const { return m_lastError; }
    int serverLastError() const { return m_serverLastError; }

private:
    int m_code = 0;
    unsigned int m_lastError = 0;
    int m_serverLastError = 0;
    // Must stay the last member. Members are initialised in the order of declaration and the
    // thread starts at once, so if it came earlier, the zero initialisers above could overwrite
    // results it had already stored.
    std::thread m_thread;
};

CS_ConnectionChannel* connectionChannel(ProtocolHandler& handler)
{
    // The pointer is borrowed: it is good only as long as the handler keeps its channel. It is
    // null when there is no channel or when the channel is of another class.
    return dynamic_cast<CS_ConnectionChannel*>(handler.getChannel().get());
}

// Sends a few typed values each way over the two channels.
void exchangeRequests(ProtocolHandler& client, ProtocolHandler& host)
{
    CS_RCPtr<CS_Channel*> toHost = client.getChannel();
    CS_RCPtr<CS_Channel*> toClient = host.getChannel();
    // One thread plays both ends here, so each write is flushed before the matching read, which
    // would otherwise wait forever. The rounds send 7, 100007 and 200007 one way and 0, -1 and -2
    // the other, covering small, large and negative integers.
    for (int round = 0; round < 3; ++round) {
        toHost->writeInt(100000 * round + 7);
        toHost->writeUTF(L"request");
        toHost->flush();
        EXPECT_EQ(toClient->readInt(), 100000 * round + 7);
        wchar_t* text = toClient->readUTF();
        EXPECT_STREQ(text, L"request");
        CS_Channel::releaseUTF(text);
        toClient->writeInt(-round);
        toClient->flush();
        EXPECT_EQ(toHost->readInt(), -round);
    }
}

class Handshake : public ::testing::Test {
protected:
    FrameworkScope framework;
    LoopbackSockets sockets;
    ScopedConnection client;
    ScopedConnection host;
    // Wraps the stream of the connecting socket, so sockets has to be declared above it.
    FragmentingInputStream clientInput{sockets.connecting().getInputStream(), 3};

    CS_RCPtr<ProtocolHandler*> clientHandler(unsigned int options, short version)
    {
        return CS_RCPtr<ProtocolHandler*>(new QVPoverTCPClient(client.get(), &clientInput,
                                                               sockets.connecting().getOutputStream(), options,
                                                               version));
    }
    CS_RCPtr<ProtocolHandler*> hostHandler(unsigned int options, short version)
    {
        return CS_RCPtr<ProtocolHandler*>(new QVPoverTCPServer(host.get(), sockets.accepting().getInputStream(),
                                                               sockets.accepting().getOutputStream(), options,
                                                               version));
    }
};

struct Transport {
    unsigned int options;
    short version;
};

class BothSides : public Handshake, public ::testing::WithParamInterface<Transport> {};

} // namespace

TEST_P(BothSides, AgreeOnIdsVersionsAndFramingAndThenCarryRequests)
{
    const Transport t = GetParam();
    CS_RCPtr<ProtocolHandler*> atHost = hostHandler(t.options, t.version);
    CS_RCPtr<ProtocolHandler*> atClient = clientHandler(t.options, t.version);
    // The host runs beside the test's thread because neither initialize can finish without the
    // messages of the other.
    Side hostSide([&] { atHost->initialize(nullptr); });
    atClient->initialize(nullptr);
    ASSERT_EQ(hostSide.finish(), 0);

    EXPECT_EQ(client->getRemoteId(), host->getLocalId());
    EXPECT_EQ(host->getRemoteId(), client->getLocalId());
    CS_Version peer;
    EXPECT_TRUE(client->lookupVersionOfClassInPeerProcess(CS_Connection::m_className, peer));
    EXPECT_TRUE(host->lookupVersionOfClassInPeerProcess(CS_Connection::m_className, peer));
    // 0x2a00 contains the bit 0x800 and is framed once the handshake is over; 0x2200 does not and
    // stays unframed.
    const bool framed = (t.options & 0x800) != 0;
    EXPECT_EQ(connectionChannel(*atClient)->isFramed(), framed);
    EXPECT_EQ(connectionChannel(*atHost)->isFramed(), framed);
    exchangeRequests(*atClient, *atHost);
    atClient->release();
    atHost->release();
}

// The sets mix buffering (0x800), compression (0x1) and a cipher bit (0x10) with versions 4 and 5;
// 0x2201 compresses without buffering.
INSTANTIATE_TEST_SUITE_P(Options, BothSides,
                         ::testing::Values(Transport{0x2a00, 5}, Transport{0x2a01, 5}, Transport{0x2200, 5},
                                           Transport{0x2a10, 5}, Transport{0x2a11, 5}, Transport{0x2a00, 4},
                                           Transport{0x2201, 4}));

TEST_F(Handshake, ClientMessagesHaveTheirWireBytes)
{
    // The fixed id and range make the client's bytes predictable: 1 is 0x01, 100 is 0x80 0x64,
    // then come two zeros and the id 3, six bytes in all.
    client->setLocalId(3);
    client->setIdRange(1, 100);
    CS_RCPtr<ProtocolHandler*> handler = clientHandler(0x2a00, 5);
    Side clientSide([&] { handler->initialize(nullptr); });

    ScriptedPeer peer(sockets.accepting());
    peer.write(Cookie);
    peer.writeVersionMap({connectionClassEntry()});
    peer.flush();

    EXPECT_EQ(peer.read(8), Cookie);
    EXPECT_EQ(peer.read(1), Bytes{0x01}) << "schema flag";
    EXPECT_EQ(peer.readVersionMap().size(), static_cast<std::size_t>(registeredClassCount()));
    EXPECT_EQ(peer.read(6), (Bytes{0x01, 0x80, 0x64, 0x00, 0x00, 0x03}));

    // Message 3 is the cookie again, a flag that accepts the client, the host's id 77 and the new
    // id range 500 to 600.
    peer.write(Cookie);
    peer.write({0x01});
    peer.out().writeInt(77);
    peer.out().writeInt(500);
    peer.out().writeInt(600);
    peer.flush();
    ASSERT_EQ(clientSide.finish(), 0);

    EXPECT_EQ(client->getRemoteId(), 77u);
    unsigned int low = 0, high = 0, next = 0, last = 0;
    client->getIdRanges(low, high, next, last);
    EXPECT_EQ(low, 500u);
    EXPECT_EQ(high, 600u);
    EXPECT_TRUE(connectionChannel(*handler)->isFramed()) << "framing starts after the handshake";
    handler->release();
}

// The host's first message, then what the client answers, read and dropped.
void playMessage1(ScriptedPeer& peer)
{
    peer.write(Cookie);
    peer.writeVersionMap({connectionClassEntry()});
    peer.flush();
    // These reads wait for the client's answer, which keeps message 3 from being written ahead of
    // its turn.
    peer.read(8 + 1);
    peer.readVersionMap();
    peer.read(6);
}

void playMessage3(ScriptedPeer& peer, Bytes const& cookie, unsigned char ok)
{
    peer.write(cookie);
    peer.write({ok});
    for (int value : {78, 500, 600})
        peer.out().writeInt(value);
    peer.flush();
}

TEST_F(Handshake, ClientFailuresOfTheSecondHalf)
{
    struct Case {
        const char* what;
        Bytes cookie;
        unsigned char ok;
        unsigned int cause;
        unsigned int remoteId;
    };
    // With another cookie the remote id stays 0, so the cookie is checked before the host's id is
    // taken over. With the flag 0 the id 78 has already been taken over when the client fails. In
    // both cases the range keeps its old start of 1 instead of the 500 that was sent.
    const Case cases[] = {
        {"another cookie", Bytes(8, 9), 1, 11076, 0},
        {"host refuses", Cookie, 0, 11188, 78},
    };
    for (const Case& c : cases) {
        LoopbackSockets pair;
        ScopedConnection connection;
        connection->setIdRange(1, 100);
        CS_RCPtr<ProtocolHandler*> handler(new corvane::QVPClient(connection.get(), pair.connecting().getInputStream(),
                                                                  pair.connecting().getOutputStream(), 0x2a00, 5));
        Side clientSide([&] { handler->initialize(nullptr); });
        ScriptedPeer peer(pair.accepting());
        playMessage1(peer);
        playMessage3(peer, c.cookie, c.ok);
        clientSide.finish();
        EXPECT_EQ(clientSide.lastError(), c.cause) << c.what;
        EXPECT_EQ(connection->getRemoteId(), c.remoteId) << c.what;
        unsigned int low = 0, high = 0, next = 0, last = 0;
        connection->getIdRanges(low, high, next, last);
        EXPECT_EQ(low, 1u) << c.what << ": the id range stays";
        handler->release();
    }
}

TEST_F(Handshake, FailedTransportLeavesNothingOverItsStreams)
{
    CS_RCPtr<ProtocolHandler*> handler = clientHandler(0x2a00, 5);
    Side clientSide([&] { handler->initialize(nullptr); });
    ScriptedPeer peer(sockets.accepting());
    playMessage1(peer);
    playMessage3(peer, Bytes(8, 9), 1);
    // The TCP client throws the general code 11002; the particular cause of the same message,
    // 11076, shows up as the last error in ClientFailuresOfTheSecondHalf.
    EXPECT_EQ(clientSide.finish(), 11002);
    EXPECT_EQ(handler->getOptions(), 0u);
    EXPECT_TRUE(handler->getChannel().isNull());
    EXPECT_EQ(handler->getInputStream(), &clientInput);
    EXPECT_EQ(handler->getOutputStream(), sockets.connecting().getOutputStream());
    EXPECT_EQ(static_cast<QVPoverTCPClient*>(handler.get())->getSteps(), 0u);
}

TEST_F(Handshake, ClientWithAnotherConnectionClassSaysSoAndFails)
{
    CS_RCPtr<ProtocolHandler*> handler = clientHandler(0x2a00, 5);
    Side clientSide([&] { handler->initialize(nullptr); });
    ScriptedPeer peer(sockets.accepting());
    peer.write(Cookie);
    peer.writeVersionMap({connectionClassEntry(5)});
    peer.flush();
    EXPECT_EQ(peer.read(8), Cookie);
    EXPECT_EQ(peer.read(1), Bytes{0x00});
    // No message 3 is written in this test, so the client must give up by itself after sending its
    // flag 0.
    EXPECT_EQ(clientSide.finish(), 11002);
    EXPECT_EQ(clientSide.serverLastError(), 23);
}

// The channel turns the stream's failure into its own situation; the session must still learn
// that the host stopped responding (last error 25), not see the generic failure.
TEST_F(Handshake, HostThatEndsDuringTheHandshakeIsNotResponding)
{
    CS_RCPtr<ProtocolHandler*> handler = clientHandler(0x2a00, 5);
    Side clientSide([&] { handler->initialize(nullptr); });
    ScriptedPeer peer(sockets.accepting());
    // Half of the eight-byte cookie, so the client's first read cannot be completed once the
    // socket closes.
    peer.write(Bytes(Cookie.begin(), Cookie.begin() + 4));
    peer.flush();
    sockets.accepting().close();
    EXPECT_EQ(clientSide.finish(), 11002);
    EXPECT_EQ(clientSide.serverLastError(), 25);
}

TEST_F(Handshake, HostAtVersion3SendsItsMapLastAndWaitsForTheClientsFlag)
{
    // At this version the first message is the cookie alone. The client answers with the cookie,
    // its map, the range 1 to 100, two zeros and its id 42. Then the host sends the cookie, a
    // flag, its own map, its id and the range, and waits for one more flag byte, message 4.
    CS_RCPtr<ProtocolHandler*> handler = hostHandler(0x2200, 3);
    Side hostSide([&] { handler->initialize(nullptr); });
    ScriptedPeer peer(sockets.connecting());
    // Version 3 runs the key exchange first; this peer plays its connecting side with ours.
    corvane::TCPKeyExchangeClient exchange;
    // The exchange has to be complete before the first read below, because the host's cookie
    // follows it on the same streams.
    exchange.createKeyExchangeStreams(&peer.in(), &peer.out());
    exchange.sendPublicKey();
    exchange.createCipher();
    exchange.sendChallenge();
    exchange.validateResponse();

    const Bytes cookie = peer.read(8);
    peer.write(cookie); // no schema flag below version 4
    peer.writeVersionMap({connectionClassEntry()});
    for (int value : {1, 100, 0, 0, 42})
        peer.out().writeInt(value);
    peer.flush();
    EXPECT_EQ(peer.read(8), cookie);
    EXPECT_EQ(peer.read(1), Bytes{0x01});
    EXPECT_EQ(peer.readVersionMap().size(), static_cast<std::size_t>(registeredClassCount()));
    EXPECT_EQ(static_cast<unsigned int>(peer.in().readInt()), host->getLocalId());
    EXPECT_EQ(peer.in().readInt(), 1);
    EXPECT_EQ(peer.in().readInt(), 100);
    peer.write({0x01}); // message 4
    peer.flush();
    EXPECT_EQ(hostSide.finish(), 0);
    EXPECT_EQ(host->getRemoteId(), 42u);
    EXPECT_FALSE(connectionChannel(*handler)->isFramed());
    handler->release();
}

TEST_F(Handshake, HostFailures)
{
    struct Case {
        const char* what;
        bool sameCookie;
        unsigned char flag;
        int code;
    };
    const Case cases[] = {
        {"echo of another cookie", false, 1, 11095},
        {"incompatible client", true, 0, 11188},
    };
    for (const Case& c : cases) {
        LoopbackSockets pair;
        ScopedConnection connection;
        CS_RCPtr<ProtocolHandler*> handler(new QVPoverTCPServer(connection.get(), pair.accepting().getInputStream(),
                                                                pair.accepting().getOutputStream(), 0x2a00, 5));
        Side hostSide([&] { handler->initialize(nullptr); });
        ScriptedPeer peer(pair.connecting());
        Bytes cookie = peer.read(8);
        peer.readVersionMap();
        // Flipping the bits of one byte gives a different cookie whatever the host has chosen.
        if (!c.sameCookie)
            cookie[0] ^= 0xff;
        peer.write(cookie);
        peer.write({c.flag});
        peer.flush();
        hostSide.finish();
        EXPECT_EQ(hostSide.lastError(), static_cast<unsigned int>(c.code)) << c.what;
        EXPECT_EQ(handler->getOptions(), 0u) << c.what;
    }
}

TEST(QVPServer, SituationOfANewConnectionNamesTransportAndCipher)
{
    // 0x1a30 has two cipher bits and gives the same 11083 as 0x1a00, which has none. 0x3a00 with
    // both transport bits and 0x0a00 with neither give 11082.
    const std::pair<unsigned int, int> cases[] = {
        {0x1a10, 11084}, {0x1a20, 11085}, {0x1a40, 11086}, {0x1a80, 11087}, {0x1a00, 11083}, {0x1a30, 11083},
        {0x2a00, 11090}, {0x2a10, 11089}, {0x2a20, 11088}, {0x3a00, 11082}, {0x0a00, 11082},
    };
    for (auto const& [options, situation] : cases)
        EXPECT_EQ(corvane::QVPServer::connectionSituation(options), situation) << std::hex << options;
}
