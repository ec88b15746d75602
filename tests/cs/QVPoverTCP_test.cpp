/*
 * Drives QVP connection handlers through their start-up over a pair of loopback sockets, with the
 * test or a second handler playing the other end. The start-up runs on one stream in up to two
 * stages: a key exchange, brought in by version 4 or by a cipher option, and then the connection
 * handshake. Because initialize blocks on the peer's bytes, one side runs on its own thread and
 * its results are read after the join. The bits from getSteps show how far a handler got: a
 * refusal clears them, a would-block keeps them.
 */
#include "cs/connection/QVPoverTCPClient.h"
#include "cs/connection/QVPoverTCPServer.h"

#include "Streams/CBCCipher.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CaughtFailure.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/TCPKeyExchange.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "tests/cs/support/KeyExchangeOracle.h"
#include "tests/cs/support/ProtocolPeers.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/SituationRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using corvane::ProtocolHandler;
using corvane::QVPoverTCPClient;
using corvane::QVPoverTCPServer;

namespace {

const Bytes Cookie{1, 2, 3, 4, 5, 6, 7, 8};

// An input stream that fails once with "would block" when armed, as a non-blocking socket
// would, and otherwise reads the stream below.
class StallOnceInputStream : public InputStream {
public:
    explicit StallOnceInputStream(InputStream* in) : m_in(in) {}
    void arm() { m_armed = true; }

    using InputStream::read;
    unsigned char read() override
    {
        // The stall comes before the wrapped stream is touched, so the refused read consumes no
        // bytes and can be repeated without loss.
        stall();
        return m_in->read();
    }
    int read(unsigned char* b, int off, int n) override
    {
        stall();
        return m_in->read(b, off, n);
    }
    // Asking what is available neither stalls nor uses up the armed failure.
    int available() override { return m_in->available(); }

private:
    void stall()
    {
        if (m_armed) {
            // Disarmed before the throw, so that the retry reaches the wrapped stream.
            m_armed = false;
            throw corvane::Exception(corvane::msg::WouldBlock, nullptr);
        }
    }
    // Not owned: the wrapped stream has to outlive this one.
    InputStream* m_in;
    bool m_armed = false;
};

// The code of the CS_Exception that f throws, or -1.
int codeOf(std::function<void()> const& f)
{
    try {
        f();
    } catch (CS_Exception const& e) {
        return static_cast<int>(e.getMessageCode());
    }
    return -1;
}

class PlainTCP : public ::testing::Test {
protected:
    // Without an input of its own the handler reads straight from the connecting socket. A given
    // input is passed as a plain pointer, so the caller keeps it alive for as long as the handler
    // reads.
    CS_RCPtr<QVPoverTCPClient*> clientHandler(unsigned int options, short version, InputStream* input = nullptr)
    {
        return CS_RCPtr<QVPoverTCPClient*>(new QVPoverTCPClient(
            client.get(), input != nullptr ? input : sockets.connecting().getInputStream(),
            sockets.connecting().getOutputStream(), options, version));
    }

    // The host's answer to the first half of the handshake, played over the raw socket.
    void playHandshake(ScriptedPeer& peer)
    {
        peer.write(Cookie);
        peer.writeVersionMap({connectionClassEntry()});
        peer.flush();
        // The client sends the same eight bytes that it was sent. Had a cipher been put on the
        // stream, they would arrive altered.
        EXPECT_EQ(peer.read(8), Cookie) << "the handshake is not enciphered";
        EXPECT_EQ(peer.read(1), Bytes{0x01});
        peer.readVersionMap();
        // The values are not checked, only consumed, so that the client's half is complete before
        // the answer goes out.
        for (int i = 0; i < 5; ++i)
            peer.in().readInt();
        peer.write(Cookie);
        peer.write({0x01});
        // The first value, 9, is the one the client later reports as its remote id.
        for (int value : {9, 1000, 2000})
            peer.out().writeInt(value);
        peer.flush();
    }

    // Declared first, so it is built before the sockets and the connection and destroyed after
    // them.
    FrameworkScope framework;
    LoopbackSockets sockets;
    ScopedConnection client;
};

} // namespace

TEST_F(PlainTCP, Version4WithoutCipherExchangesKeysAndStaysUnenciphered)
{
    CS_RCPtr<QVPoverTCPClient*> handler = clientHandler(0x2a00, 4);
    int code = 0;
    // The code starts at 0 rather than -1, so the final check passes only if this thread stored
    // what codeOf returned.
    std::thread clientSide([&] { code = codeOf([&] { handler->initialize(nullptr); }); });
    ScriptedPeer peer(sockets.accepting());
    corvane::TCPKeyExchangeServer exchange;
    exchange.run(sockets.accepting().getInputStream(), sockets.accepting().getOutputStream());
    playHandshake(peer);
    clientSide.join();
    EXPECT_EQ(code, -1);
    // This is the 0x140 that a handshake alone leaves in the version 5 test, plus 0x37 for the key
    // exchange.
    EXPECT_EQ(handler->getSteps(), 0x177u);
    EXPECT_EQ(client->getRemoteId(), 9u);
    handler->release();
}

TEST_F(PlainTCP, Version5WithoutCipherGoesStraightToTheHandshake)
{
    CS_RCPtr<QVPoverTCPClient*> handler = clientHandler(0x2a00, 5);
    int code = 0;
    std::thread clientSide([&] { code = codeOf([&] { handler->initialize(nullptr); }); });
    ScriptedPeer peer(sockets.accepting());
    // The peer begins with the handshake at once. If the client opened with a public key,
    // playHandshake would read that in place of the cookie.
    playHandshake(peer);
    clientSide.join();
    EXPECT_EQ(code, -1);
    EXPECT_EQ(handler->getSteps(), 0x140u);
    handler->release();
}

// The client gives up between the two stages, so the test plays the host's side of the exchange to
// its end and no handshake after it.
TEST_F(PlainTCP, AnUnknownCipherFailsOnceTheExchangeIsComplete)
{
    CS_RCPtr<SituationRecorder*> capture(new SituationRecorder());
    CS_ProgramMonitor::setDefaultMonitor(CS_RCPtr<CS_ProgramMonitor*>(capture.get()));
    CS_RCPtr<QVPoverTCPClient*> handler = clientHandler(0x2a20, 5);
    int code = 0;
    std::thread clientSide([&] { code = codeOf([&] { handler->initialize(nullptr); }); });
    corvane::TCPKeyExchangeServer exchange;
    exchange.run(sockets.accepting().getInputStream(), sockets.accepting().getOutputStream());
    clientSide.join();
    EXPECT_EQ(code, 11002);
    // The option is reported as eight hex digits, padded with zeros on the left.
    EXPECT_TRUE(capture->hasText(L"Invalid encryption option: 00002a20"));
    EXPECT_EQ(handler->getOptions(), 0u);
    EXPECT_EQ(handler->getSteps(), 0u);
    CS_ProgramMonitor::resetDefaultMonitor();
}

TEST_F(PlainTCP, HostRefusesAnUnknownCipherToo)
{
    ScopedConnection host;
    CS_RCPtr<ProtocolHandler*> handler(new QVPoverTCPServer(host.get(), sockets.accepting().getInputStream(),
                                                            sockets.accepting().getOutputStream(), 0x2a40, 5));
    unsigned int hostError = 0;
    std::thread hostSide([&] {
        codeOf([&] { handler->initialize(nullptr); });
        // The value of codeOf is dropped here. The refusal is judged by the last error, read on
        // the thread that ran initialize.
        hostError = corvane::Exception::getLastError();
    });
    corvane::TCPKeyExchangeClient exchange;
    // The client's half is played step by step, and the order matters: the host needs the public
    // key before it can send back a cipher key, and the challenge needs the cipher.
    exchange.createKeyExchangeStreams(sockets.connecting().getInputStream(), sockets.connecting().getOutputStream());
    exchange.sendPublicKey();
    exchange.createCipher();
    exchange.sendChallenge();
    exchange.validateResponse();
    hostSide.join();
    EXPECT_EQ(hostError, 11108u);
    EXPECT_EQ(handler->getOptions(), 0u);
}

TEST_F(PlainTCP, AWrongAnswerClearsTheHandler)
{
    CS_RCPtr<QVPoverTCPClient*> handler = clientHandler(0x2a10, 5);
    int code = 0;
    std::thread clientSide([&] { code = codeOf([&] { handler->initialize(nullptr); }); });

    // An OpenSSL host that answers the challenge with T + 2.
    const std::uint64_t key = 0x0123456789abcdefULL;
    const std::uint64_t vector = 0x1122334455667788ULL;
    ScriptedPeer peer(sockets.accepting());
    // Modulus and exponent each follow a 16-bit length. The cast keeps a length with its top bit
    // set from counting as negative.
    const Bytes modulus = peer.read(static_cast<unsigned short>(peer.in().readShort()));
    const Bytes exponent = peer.read(static_cast<unsigned short>(peer.in().readShort()));
    // The cipher key goes first and the vector second, each enciphered with the client's public
    // key and sent behind its own length.
    Bytes messages = lengthPrefixed(opensslModExp(bigEndian64(key), exponent, modulus));
    const Bytes vectorMessage = lengthPrefixed(opensslModExp(bigEndian64(vector), exponent, modulus));
    messages.insert(messages.end(), vectorMessage.begin(), vectorMessage.end());
    peer.write(messages);
    peer.flush();
    // One chain for each direction. Both start from the same key and vector and then advance
    // separately.
    OpenSSLDesChain fromClient(key, vector, false);
    OpenSSLDesChain toClient(key, vector, true);
    const std::uint64_t t = fromClient.updateValue(fromBigEndian64(peer.read(8)));
    peer.write(bigEndian64(toClient.updateValue(t + 2)));
    peer.flush();
    clientSide.join();

    EXPECT_EQ(code, 11002);
    EXPECT_EQ(handler->getSteps(), 0u);
    EXPECT_EQ(handler->getOptions(), 0u);
}

TEST_F(PlainTCP, WouldBlockKeepsTheKeyAndResumesWhereItStopped)
{
    StallOnceInputStream input(sockets.connecting().getInputStream());
    input.arm();
    CS_RCPtr<QVPoverTCPClient*> handler = clientHandler(0x2a10, 5, &input);
    ScopedConnection host;
    CS_RCPtr<ProtocolHandler*> atHost(new QVPoverTCPServer(host.get(), sockets.accepting().getInputStream(),
                                                           sockets.accepting().getOutputStream(), 0x2a10, 5));
    unsigned int hostError = 0;
    std::thread hostSide([&] {
        // The last error is fetched only after a throw, so hostError stays 0 when the host
        // succeeds.
        if (codeOf([&] { atHost->initialize(nullptr); }) != -1)
            hostError = corvane::Exception::getLastError();
    });

    try {
        handler->initialize(nullptr);
        FAIL() << "the first read would block";
    } catch (corvane::Exception const& e) {
        EXPECT_EQ(e.getMessageCode(), corvane::msg::WouldBlock);
    }
    // Unlike a refusal, a would-block leaves steps and options in place, and the next initialize
    // goes on from them.
    EXPECT_EQ(handler->getSteps(), 0x03u) << "streams made and public key sent";
    EXPECT_EQ(handler->getOptions(), 0x2a10u);
    // A second public key would reach the host as a challenge, and the exchange would fail.
    handler->initialize(nullptr);
    hostSide.join();
    EXPECT_EQ(hostError, 0u);
    // The same bits as after an exchange and handshake without interruption, so the retry skipped
    // no stage.
    EXPECT_EQ(handler->getSteps(), 0x177u);
    EXPECT_EQ(client->getRemoteId(), host->getLocalId());
    handler->release();
    atHost->release();
}
