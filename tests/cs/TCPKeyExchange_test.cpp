/*
 * Checks both sides of an RSA-protected DES key exchange, each against a peer built from OpenSSL
 * primitives and then against the other over loopback. The connecting side sends its public key,
 * reads the host's encrypted key and vector, sends a challenge t, expects t + 1 and confirms with
 * t + 2. One fixture drives that side step by step over in-memory streams, while the other runs
 * the accepting side on a thread and talks to it over a socket. The steps must come in wire order,
 * because the challenge blocks and the later packets of a direction share one cipher chain. Small
 * read sizes make sure that neither side relies on a number arriving in one piece.
 */
#include "cs/connection/TCPKeyExchange.h"

#include "Streams/ByteArrayOutputStream.h"
#include "Streams/CBCCipher.h"
#include "Streams/CipherInputStream.h"
#include "Streams/CipherOutputStream.h"
#include "Streams/DES.h"
#include "Streams/DataInputStream.h"
#include "Streams/IOException.h"
#include "cs/component/CS_Exception.h"
#include "tests/cs/support/KeyExchangeOracle.h"
#include "tests/cs/support/RecordingLogger.h"
#include "tests/support/FragmentingInputStream.h"
#include "tests/support/LoopbackSockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

namespace {

constexpr std::uint64_t HostKey = 0x0123456789abcdefULL; // odd parity in every byte
constexpr std::uint64_t HostVector = 0xfedcba9876543210ULL;

// Pass the stream's size from before a send as from to get only the bytes that send wrote; the
// default copies everything written so far.
Bytes sentBytes(ByteArrayOutputStream& out, std::size_t from = 0)
{
    const unsigned char* data = out.getByteArray(nullptr);
    return Bytes(data + from, data + out.size());
}

void append(Bytes& to, Bytes const& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// The code of the CS_Exception that f throws, or -1.
int failureCode(std::function<void()> const& f)
{
    try {
        f();
    } catch (CS_Exception const& e) {
        return static_cast<int>(e.getMessageCode());
    }
    // Reached only when f returned normally. Exceptions of other types are not caught here and
    // leave the function, so the calling test sees them as they are.
    return -1;
}

// Messages 5 to 8 as an OpenSSL host makes them for the client's public key.
Bytes hostKeyMessagesFor(Bytes const& exponent, Bytes const& modulus)
{
    // The key goes first and the vector second, each raised to the client's exponent modulo its
    // modulus, so only the holder of the private key can recover them.
    Bytes messages = lengthPrefixed(opensslModExp(bigEndian64(HostKey), exponent, modulus));
    append(messages, lengthPrefixed(opensslModExp(bigEndian64(HostVector), exponent, modulus)));
    return messages;
}

// The connecting side, fed three bytes at a time from what the test appends.
class ClientExchange : public ::testing::Test {
protected:
    // Takes the client's public key apart as a host would. The layout is a two-byte big-endian
    // length, the modulus, another two-byte length and the exponent: a 64-byte modulus starts with
    // 00 40 and gives 2 + 64 + 2 + 1 = 69 bytes.
    void SetUp() override
    {
        client.createKeyExchangeStreams(&received, &sent);
        client.sendPublicKey();
        const Bytes key = sentBytes(sent);
        ASSERT_GE(key.size(), 2u);
        const std::size_t modulusLength = static_cast<std::size_t>((key[0] << 8) | key[1]);
        // The exact size must hold before the slices below: they count from both ends and rely on
        // a one-byte exponent.
        ASSERT_EQ(key.size(), 2u + modulusLength + 2u + 1u);
        modulus.assign(key.begin() + 2, key.begin() + 2 + static_cast<long>(modulusLength));
        exponent.assign(key.end() - 1, key.end());
        exponentLength = Bytes(key.end() - 3, key.end() - 1);
    }

    Bytes hostKeyMessages() const { return hostKeyMessagesFor(exponent, modulus); }

    MonitorScope scope;
    ByteArrayOutputStream sent;
    FragmentingInputStream received{{}, 3};
    // Declared after the two streams it is given pointers to, so it is destroyed before them.
    corvane::TCPKeyExchangeClient client;
    Bytes modulus;
    Bytes exponent;
    Bytes exponentLength;
};

} // namespace

TEST_F(ClientExchange, PublicKeyIsAModulusOf512BitsAndTheExponent17)
{
    // The key generator's primes have no forced top bit, so a 512-bit key's modulus takes 63
    // or 64 bytes.
    EXPECT_GE(modulus.size(), 63u);
    EXPECT_LE(modulus.size(), 64u);
    // No leading zero byte is sent, so the size checked above is the modulus's real length.
    EXPECT_NE(modulus[0], 0);
    EXPECT_EQ(exponentLength, (Bytes{0x00, 0x01}));
    EXPECT_EQ(exponent, Bytes{0x11});
}

TEST_F(ClientExchange, AgreesWithAnOpenSSLHostAndContinuesTheChainsIntoPackets)
{
    received.append(hostKeyMessages());
    client.createCipher();
    // The size is noted before the send, so that the challenge can be cut out from behind the
    // public key already in the stream.
    const std::size_t challengeAt = static_cast<std::size_t>(sent.size());
    client.sendChallenge();

    // One chain for each direction, kept for the whole conversation. Every block depends on the
    // ciphertext before it, so each chain must see its direction's blocks once and in order.
    OpenSSLDesChain fromClient(HostKey, HostVector, false);
    OpenSSLDesChain toClient(HostKey, HostVector, true);
    const Bytes challenge = sentBytes(sent, challengeAt);
    ASSERT_EQ(challenge.size(), 8u);
    const std::uint64_t t = fromClient.updateValue(fromBigEndian64(challenge));
    EXPECT_EQ(t, client.getChallengeValue());

    // The host proves that it holds the same key by returning the challenge plus one, encrypted on
    // its own direction's chain.
    received.append(bigEndian64(toClient.updateValue(t + 1)));
    const std::size_t confirmationAt = static_cast<std::size_t>(sent.size());
    client.validateResponse();
    const Bytes confirmation = sentBytes(sent, confirmationAt);
    ASSERT_EQ(confirmation.size(), 8u);
    EXPECT_EQ(fromClient.updateValue(fromBigEndian64(confirmation)), t + 2);

    // The first packet each way is chained on the last exchange block of its direction.
    const std::size_t packetAt = static_cast<std::size_t>(sent.size());
    CipherOutputStream packets(&sent, client.getCipher());
    packets.write(reinterpret_cast<unsigned char const*>("hello"), 5);
    packets.flush();
    const Bytes plain = fromClient.update(sentBytes(sent, packetAt));
    // The length field counts itself: 4 + 5 letters = 9. Seven bytes of 0x55 then fill the 9 bytes
    // up to 16, two whole DES blocks.
    const Bytes expected{0, 0, 0, 9, 'h', 'e', 'l', 'l', 'o', 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(plain, expected);

    // 4 + 3 letters = 7, and one filler byte completes the 8-byte block. The reader must hand out
    // the three letters without the length or the filler.
    Bytes reply{0, 0, 0, 7, 'h', 'i', '!', 0x55};
    received.append(toClient.update(reply));
    CipherInputStream incoming(&received, client.getCipher());
    unsigned char text[3];
    ASSERT_EQ(incoming.read(text, 0, 3), 3);
    EXPECT_EQ(std::memcmp(text, "hi!", 3), 0);
}

TEST_F(ClientExchange, KeyAndVectorLengthsOutside32To128AreRefused)
{
    struct Case {
        int keyLength;
        int vectorLength;
        int code; // -1: accepted
    };
    // Each limit is tried on both sides: 31 and 129 are refused, 32 and 128 accepted. The other
    // number's length is valid in each refused case, so the code tells which of the two was
    // rejected.
    const Case cases[] = {
        {31, 64, 11201}, {129, 64, 11201}, {0, 64, 11201}, {0xffff, 64, 11201},
        {64, 31, 11202}, {64, 129, 11202}, {32, 128, -1},  {128, 32, -1},
    };
    for (const Case& c : cases) {
        FragmentingInputStream input({}, 3);
        corvane::TCPKeyExchangeClient fresh;
        ByteArrayOutputStream out;
        fresh.createKeyExchangeStreams(&input, &out);
        fresh.sendPublicKey();
        Bytes messages{static_cast<unsigned char>(c.keyLength >> 8), static_cast<unsigned char>(c.keyLength)};
        // Lengths above 128 are sent without their body. The refusal must therefore come from the
        // length alone, as an attempt to read the body would run out of input instead of giving
        // the expected code.
        if (c.keyLength <= 128)
            messages.insert(messages.end(), static_cast<std::size_t>(c.keyLength), 0x5a);
        messages.push_back(static_cast<unsigned char>(c.vectorLength >> 8));
        messages.push_back(static_cast<unsigned char>(c.vectorLength));
        if (c.vectorLength <= 128)
            messages.insert(messages.end(), static_cast<std::size_t>(c.vectorLength), 0xa5);
        input.append(messages);
        EXPECT_EQ(failureCode([&] { fresh.createCipher(); }), c.code) << c.keyLength << "/" << c.vectorLength;
        // A refused exchange leaves no cipher behind. The accepted cases get one although their
        // filler bytes are no real encryption of a key.
        EXPECT_EQ(fresh.getCipher() != nullptr, c.code == -1);
    }
}

TEST_F(ClientExchange, AnAnswerThatIsNotTheChallengePlusOneFails)
{
    received.append(hostKeyMessages());
    client.createCipher();
    const std::size_t challengeAt = static_cast<std::size_t>(sent.size());
    client.sendChallenge();
    OpenSSLDesChain fromClient(HostKey, HostVector, false);
    OpenSSLDesChain toClient(HostKey, HostVector, true);
    const std::uint64_t t = fromClient.updateValue(fromBigEndian64(sentBytes(sent, challengeAt)));
    // t + 2 is the value the client itself would send as confirmation, here encrypted correctly
    // but given where t + 1 is due.
    received.append(bigEndian64(toClient.updateValue(t + 2)));
    const int before = sent.size();
    EXPECT_EQ(failureCode([&] { client.validateResponse(); }), 11200);
    EXPECT_EQ(sent.size(), before) << "no confirmation follows a wrong answer";
}

TEST_F(ClientExchange, HostClosingMidwayIsAStreamFailure)
{
    Bytes half = hostKeyMessages();
    // A modulus of 63 or 64 bytes normally makes the first encrypted number about as long, so 40
    // bytes, two of them the length, end inside the key.
    half.resize(40);
    received.append(half);
    EXPECT_THROW(client.createCipher(), IOException);
}

namespace {

// The accepting side runs on its own thread over one end of a loopback connection; the test
// plays the connecting side over the other end, reading two bytes at a time.
class ServerExchange : public ::testing::Test {
protected:
    void start()
    {
        host = std::thread([this] {
            // An exception leaving a thread's function would terminate the process, so failures
            // are turned into a code: the message code of a CS_Exception, or -2 for any other
            // Throwable.
            try {
                server.run(sockets.accepting().getInputStream(), sockets.accepting().getOutputStream());
            } catch (CS_Exception const& e) {
                code = static_cast<int>(e.getMessageCode());
            } catch (Throwable const&) {
                code = -2;
            }
            done = true;
        });
    }

    int finish()
    {
        // The join comes before the read of code: it makes the host thread's write visible here
        // without a lock. It also leaves nothing for TearDown to join.
        host.join();
        return code;
    }

    void TearDown() override
    {
        // A failed assertion can leave a test before finish, with the host still waiting for
        // input. Closing the test's end lets that read end, and the join is needed because
        // destroying a joinable std::thread terminates the process.
        if (host.joinable()) {
            sockets.connecting().close();
            host.join();
        }
    }

    void send(Bytes const& bytes) { sockets.connecting().getOutputStream()->write(bytes.data(), 0, static_cast<int>(bytes.size())); }

    Bytes receive(int n)
    {
        Bytes out(static_cast<std::size_t>(n));
        reader.readFully(out.data(), 0, n);
        return out;
    }

    // Reads the length first, high byte first, then exactly that many bytes: 00 40 asks for 64.
    Bytes receiveNumber()
    {
        const Bytes length = receive(2);
        return receive((length[0] << 8) | length[1]);
    }

    MonitorScope scope;
    LoopbackSockets sockets;
    // Members are initialized in declaration order, so sockets must stay above chunked, and
    // chunked above reader.
    FragmentingInputStream chunked{sockets.connecting().getInputStream(), 2};
    DataInputStream reader{&chunked};
    corvane::TCPKeyExchangeServer server;
    std::thread host;
    int code = 0;
    bool done = false;
};

} // namespace

TEST_F(ServerExchange, GivesAnOpenSSLClientAParityKeyAndAnswersItsChallenge)
{
    start();
    const OpenSSLRsaKey key = opensslRsaKey(512);
    Bytes publicKey = lengthPrefixed(key.n);
    append(publicKey, lengthPrefixed(key.e));
    send(publicKey);

    // Here the test owns the private key: raising the received number to d modulo n undoes the
    // host's encryption.
    const Bytes desKey = opensslModExp(receiveNumber(), key.d, key.n);
    const Bytes vector = opensslModExp(receiveNumber(), key.d, key.n);
    ASSERT_LE(desKey.size(), 8u);
    ASSERT_LE(vector.size(), 8u);
    // A result shorter than 8 bytes is filled with zeros on the left, so that its value stays the
    // same as a 64-bit number.
    Bytes k(8 - desKey.size(), 0);
    append(k, desKey);
    Bytes v(8 - vector.size(), 0);
    append(v, vector);
    EXPECT_TRUE(DES::isParity(static_cast<long long>(fromBigEndian64(k))));
    EXPECT_TRUE(DES::isParity(static_cast<long long>(fromBigEndian64(v))));

    OpenSSLDesChain toHost(fromBigEndian64(k), fromBigEndian64(v), true);
    OpenSSLDesChain fromHost(fromBigEndian64(k), fromBigEndian64(v), false);
    // With this challenge the host must answer 0xdeadbef0, and the confirmation sent after it is
    // 0xdeadbef1.
    const std::uint64_t t = 0x00000000deadbeefULL;
    send(bigEndian64(toHost.updateValue(t)));
    EXPECT_EQ(fromHost.updateValue(fromBigEndian64(receive(8))), t + 1);
    send(bigEndian64(toHost.updateValue(t + 2)));
    EXPECT_EQ(finish(), 0);
    EXPECT_NE(server.getCipher(), nullptr);
}

TEST_F(ServerExchange, ConfirmationThatIsNotTheChallengePlusTwoFails)
{
    start();
    const OpenSSLRsaKey key = opensslRsaKey(512);
    Bytes publicKey = lengthPrefixed(key.n);
    append(publicKey, lengthPrefixed(key.e));
    send(publicKey);
    Bytes k = opensslModExp(receiveNumber(), key.d, key.n);
    Bytes v = opensslModExp(receiveNumber(), key.d, key.n);
    OpenSSLDesChain toHost(fromBigEndian64(k), fromBigEndian64(v), true);
    // The challenge is 5, so the host answers 6 and expects 7. Sending 6 back repeats its own
    // answer and must fail.
    send(bigEndian64(toHost.updateValue(5)));
    receive(8);
    send(bigEndian64(toHost.updateValue(6)));
    EXPECT_EQ(finish(), 11208);
}

TEST(TCPKeyExchangeServer, PublicKeyLengthsAreBoundedBeforeAnythingIsRead)
{
    MonitorScope scope;
    struct Case {
        Bytes message;
        int code; // -2: accepted, then the stream ends
    };
    const Bytes modulus32(32, 0xc3);
    Bytes accepted = lengthPrefixed(modulus32);
    append(accepted, lengthPrefixed(Bytes{0x11}));
    Bytes longExponent = lengthPrefixed(modulus32);
    append(longExponent, Bytes{0x00, 0x21});
    // 0x1f is 31 and 0x81 is 129, one outside 32 to 128 on either side. The long exponent claims
    // 0x21 = 33 bytes after a 32-byte modulus. The refused messages stop right after the bad
    // length, so the code can only come from checking it.
    const Case cases[] = {
        {{0x00, 0x1f}, 11213}, {{0x00, 0x81}, 11213}, {{0xff, 0xff}, 11213},
        {longExponent, 11212}, {accepted, -2},
    };
    for (const Case& c : cases) {
        FragmentingInputStream input(c.message, 1);
        ByteArrayOutputStream out;
        corvane::TCPKeyExchangeServer server;
        int code = 0;
        try {
            server.run(&input, &out);
        } catch (CS_Exception const& e) {
            code = static_cast<int>(e.getMessageCode());
        } catch (IOException const&) {
            // The accepted key gets past the length checks, and the host then runs out of input
            // because no challenge follows. A normal return would leave code at 0, which matches
            // no case.
            code = -2;
        }
        EXPECT_EQ(code, c.code);
    }
}

TEST(TCPKeyExchangeServer, ZeroModulusIsAFailureNotACrash)
{
    MonitorScope scope;
    // 64 bytes is an allowed length, so this modulus passes the length check and the failure has
    // to come from its value.
    Bytes message = lengthPrefixed(Bytes(64, 0));
    append(message, lengthPrefixed(Bytes{0x11}));
    FragmentingInputStream input(message, 5);
    ByteArrayOutputStream out;
    corvane::TCPKeyExchangeServer server;
    EXPECT_THROW(server.run(&input, &out), ::Exception);
    // The failure comes before any part of the host's key message has been written.
    EXPECT_EQ(out.size(), 0);
}

TEST(TCPKeyExchange, BothSidesAgreeOverLoopback)
{
    MonitorScope scope;
    LoopbackSockets sockets;
    corvane::TCPKeyExchangeServer server;
    bool hostDone = false;
    std::thread host([&] {
        server.run(sockets.accepting().getInputStream(), sockets.accepting().getOutputStream());
        hostDone = true;
    });
    FragmentingInputStream chunked(sockets.connecting().getInputStream(), 3);
    corvane::TCPKeyExchangeClient client;
    client.createKeyExchangeStreams(&chunked, sockets.connecting().getOutputStream());
    client.sendPublicKey();
    client.createCipher();
    client.sendChallenge();
    client.validateResponse();
    host.join();
    // Read only after the join, which makes the host thread's write visible and shows that run
    // returned.
    ASSERT_TRUE(hostDone);

    CipherOutputStream toHost(sockets.connecting().getOutputStream(), client.getCipher());
    CipherInputStream atHost(sockets.accepting().getInputStream(), server.getCipher());
    CipherOutputStream toClient(sockets.accepting().getOutputStream(), server.getCipher());
    // Reads through the same chunked stream as the exchange did, so the packets follow directly on
    // the last exchange block.
    CipherInputStream atClient(&chunked, client.getCipher());
    // Several rounds show that both chains stay in step from packet to packet, not just for the
    // first one after the exchange.
    for (int round = 0; round < 3; ++round) {
        toHost.write(reinterpret_cast<unsigned char const*>("ping"), 4);
        toHost.flush();
        unsigned char got[4];
        DataInputStream(&atHost).readFully(got, 0, 4);
        EXPECT_EQ(std::memcmp(got, "ping", 4), 0);
        toClient.write(reinterpret_cast<unsigned char const*>("pong"), 4);
        toClient.flush();
        DataInputStream(&atClient).readFully(got, 0, 4);
        EXPECT_EQ(std::memcmp(got, "pong", 4), 0);
    }
}

// The challenge is 64 random bits, not the processor clock (a small number that grows by the
// process's CPU time): four exchanges give four different values and at least one above 2^40.
TEST_F(ClientExchange, ChallengeIsRandomNotTheProcessorClock)
{
    std::vector<std::uint64_t> challenges;
    for (int exchange = 0; exchange < 4; ++exchange) {
        ByteArrayOutputStream out;
        FragmentingInputStream in{{}, 3};
        corvane::TCPKeyExchangeClient each;
        each.createKeyExchangeStreams(&in, &out);
        each.sendPublicKey();
        const Bytes key = sentBytes(out);
        const std::size_t modulusLength = static_cast<std::size_t>((key[0] << 8) | key[1]);
        const Bytes eachModulus(key.begin() + 2, key.begin() + 2 + static_cast<long>(modulusLength));
        // Each client makes its own key pair, so the host's messages must be encrypted anew for
        // this client and not with the fixture's modulus.
        in.append(hostKeyMessagesFor(Bytes(key.end() - 1, key.end()), eachModulus));
        each.createCipher();
        each.sendChallenge();
        challenges.push_back(each.getChallengeValue());
    }
    // Sorting puts equal values side by side, where std::unique finds them, and the largest last
    // for the check below.
    std::sort(challenges.begin(), challenges.end());
    EXPECT_EQ(std::unique(challenges.begin(), challenges.end()), challenges.end());
    // A random 64-bit value is at or below 2^40 about once in 2^24 tries, so all four being that
    // small by chance is practically impossible.
    EXPECT_GT(challenges.back(), std::uint64_t{1} << 40);
}
