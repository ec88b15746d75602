#include "Streams/CBCCipher.h"
#include "Streams/CipherInputStream.h"
#include "Streams/CipherOutputStream.h"
#include "Streams/DES.h"
#include "Streams/IOException.h"
#include "tests/Streams/support/OpenSSLCipher.h"
#include "tests/Streams/support/RecordingOutputStream.h"
#include "tests/support/FragmentingInputStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr long long kKey = 0x133457799BBCDFF1;
const Bytes kKeyBytes = bigEndian(0x133457799BBCDFF1);
const Bytes kIv = hexBytes("FEDCBA9876543210");

// A cipher that leaves blocks as they are, so that tests can read the packets it writes.
class PlainCipher : public Cipher {
public:
    int blockSize() const override { return 8; }
    void encipherBlock(const unsigned char* in, int inOff, unsigned char* out, int outOff) const override
    {
        std::memcpy(out + outOff, in + inOff, 8);
    }
    void decipherBlock(const unsigned char* in, int inOff, unsigned char* out, int outOff) const override
    {
        std::memcpy(out + outOff, in + inOff, 8);
    }
};

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// One DES-CBC direction over a transport: the writer's or the reader's end.
struct DesCbc {
    DES des{kKey};
    CBCCipher cbc{&des, kIv.data()};
};

// The plain run of a packet as the format lays it out: length, payload, 0x55 padding.
Bytes packetRun(int length, const Bytes& payload)
{
    Bytes run(4 + payload.size());
    for (int i = 0; i < 4; ++i)
        run[static_cast<std::size_t>(i)] = static_cast<unsigned char>(static_cast<unsigned>(length) >> (24 - 8 * i));
    std::copy(payload.begin(), payload.end(), run.begin() + 4);
    run.resize((run.size() + 7) / 8 * 8, 0x55);
    return run;
}

TEST(CipherOutputStream, FlushSendsTheWorkedPacketAsOneBlockWrite)
{
    DesCbc writer;
    RecordingOutputStream transport;
    CipherOutputStream out(&transport, &writer.cbc);
    out.write(text("hel").data(), 0, 3);
    out.write('l');
    out.write('o');
    EXPECT_TRUE(transport.bytes.empty());
    out.flush();
    ASSERT_EQ(transport.writes, std::vector<int>{16});
    EXPECT_EQ(transport.flushes, 1);
    EXPECT_EQ(opensslCrypt("DES-CBC", kKeyBytes, kIv, transport.bytes, false),
              hexBytes("00 00 00 09 68 65 6C 6C 6F 55 55 55 55 55 55 55"));
}

TEST(CipherOutputStream, FlushWithNothingPendingSendsNoPacket)
{
    DesCbc writer;
    RecordingOutputStream transport;
    CipherOutputStream out(&transport, &writer.cbc);
    out.flush();
    out.write(text("abcd").data(), 0, 4);
    out.flush();
    out.flush();
    // Four payload bytes make L = 8: one block, no padding.
    EXPECT_EQ(transport.writes, std::vector<int>{8});
    EXPECT_EQ(transport.flushes, 3);
    EXPECT_EQ(opensslCrypt("DES-CBC", kKeyBytes, kIv, transport.bytes, false), hexBytes("00000008 61626364"));
}

TEST(CipherOutputStream, CloseClosesTheTransportWithoutSending)
{
    DesCbc writer;
    RecordingOutputStream transport;
    CipherOutputStream out(&transport, &writer.cbc);
    out.write(text("xy").data(), 0, 2);
    out.close();
    EXPECT_EQ(transport.closes, 1);
    EXPECT_TRUE(transport.bytes.empty());
}

// More than a reader accepts in one packet leaves as packets that it does accept.
TEST(CipherOutputStream, OversizedFlushIsSplitIntoAcceptablePackets)
{
    PlainCipher plain;
    RecordingOutputStream transport;
    CipherOutputStream out(&transport, &plain);
    const int total = 0x3200000 + 3;
    Bytes payload(total);
    for (int i = 0; i < total; ++i)
        payload[i] = static_cast<unsigned char>(i);
    out.write(payload.data(), 0, total);
    out.flush();
    ASSERT_EQ(transport.writes.size(), 2u);
    const Bytes& sent = transport.bytes;
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 4), hexBytes("03200000"));
    const std::size_t second = static_cast<std::size_t>(transport.writes[0]);
    EXPECT_EQ(second, 0x3200000u);
    EXPECT_EQ(Bytes(sent.begin() + second, sent.end()), packetRun(4 + 7, Bytes(payload.end() - 7, payload.end())));
}

// Packets made by OpenSSL on one continuous chain, read one byte at a time: an empty packet is
// passed over, and a block read never spans two packets.
TEST(CipherInputStream, ReadsOpenSSLPacketsDeliveredOneByteAtATime)
{
    Bytes runs = packetRun(7, text("abc"));
    const Bytes empty = packetRun(4, {});
    const Bytes nine = packetRun(13, text("123456789"));
    runs.insert(runs.end(), empty.begin(), empty.end());
    runs.insert(runs.end(), nine.begin(), nine.end());
    FragmentingInputStream transport(opensslCrypt("DES-CBC", kKeyBytes, kIv, runs, true), 1);
    DesCbc reader;
    CipherInputStream in(&transport, &reader.cbc);

    unsigned char b[100] = {};
    EXPECT_EQ(in.read(b, 0, 100), 3);
    EXPECT_EQ(Bytes(b, b + 3), text("abc"));
    EXPECT_EQ(transport.position(), 8u);
    EXPECT_EQ(in.read(), '1');
    EXPECT_EQ(in.skip(3), 3);
    EXPECT_EQ(in.available(), 5 + 0);
    EXPECT_EQ(in.read(b, 1, 100), 5);
    EXPECT_EQ(Bytes(b + 1, b + 6), text("56789"));
    try {
        in.read();
        FAIL() << "no exception at the end";
    } catch (const IOException& e) {
        EXPECT_STREQ(e.getMessage(), "End of file");
    }
}

TEST(CipherInputStream, PacketOfEightReadsExactlyOneBlock)
{
    const Bytes wire = opensslCrypt("DES-CBC", kKeyBytes, kIv, packetRun(8, text("wxyz")), true);
    Bytes more = wire;
    more.insert(more.end(), 8, 0xAA);
    FragmentingInputStream transport(more, 3);
    DesCbc reader;
    CipherInputStream in(&transport, &reader.cbc);
    unsigned char b[4];
    EXPECT_EQ(in.read(b, 0, 4), 4);
    EXPECT_EQ(Bytes(b, b + 4), text("wxyz"));
    EXPECT_EQ(transport.position(), 8u);
    EXPECT_EQ(in.available(), 3);
}

// A length field that no writer sends fails after the first block, and leaves the stream
// failed: it does not read on into what would be the middle of a packet.
TEST(CipherInputStream, BadLengthsFailAndStayFailed)
{
    struct Case {
        unsigned length;
        const char* message;
    };
    const Case cases[] = {
        {0x03200001, "CipherInputStream packet size limit exceeded."},
        {0x7FFFFFFF, "CipherInputStream packet size limit exceeded."},
        {3, "CipherInputStream packet length is invalid."},
        {0, "CipherInputStream packet length is invalid."},
        {0xFFFFFFFF, "CipherInputStream packet length is invalid."},
        {0x80000000, "CipherInputStream packet length is invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes runs = packetRun(static_cast<int>(c.length), text("abcd"));
        const Bytes next = packetRun(9, text("later"));
        runs.insert(runs.end(), next.begin(), next.end());
        FragmentingInputStream transport(opensslCrypt("DES-CBC", kKeyBytes, kIv, runs, true), 1);
        DesCbc reader;
        CipherInputStream in(&transport, &reader.cbc);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                in.read();
                FAIL() << "no exception";
            } catch (const IOException& e) {
                EXPECT_STREQ(e.getMessage(), c.message);
            }
            EXPECT_EQ(transport.position(), 8u);
        }
    }
}

// A packet that announces the largest length and then stops: the reader asks for the rest in
// bounded pieces instead of sizing a buffer by the length field.
TEST(CipherInputStream, LyingLengthDoesNotSizeABuffer)
{
    Bytes run = packetRun(0x3200000, text("abcd"));
    run.insert(run.end(), 64, 0x42);
    FragmentingInputStream transport(opensslCrypt("DES-CBC", kKeyBytes, kIv, run, true), 4096);
    DesCbc reader;
    CipherInputStream in(&transport, &reader.cbc);
    EXPECT_THROW(in.read(), IOException);
    EXPECT_LE(transport.largestRequest(), 64 * 1024);
}

// Both ends continue chains that earlier blocks (a key exchange) have advanced; packets of
// many sizes, one larger than a read piece, arrive a byte at a time.
TEST(CipherStreams, RoundTripContinuesTheChains)
{
    DesCbc writer;
    DesCbc reader;
    const Bytes exchange = bigEndian(0x0102030405060708);
    Bytes exchangeOut(8);
    writer.cbc.encipherBlock(exchange.data(), 0, exchangeOut.data(), 0);
    Bytes exchangeBack(8);
    reader.cbc.decipherBlock(exchangeOut.data(), 0, exchangeBack.data(), 0);
    ASSERT_EQ(exchangeBack, exchange);

    RecordingOutputStream wire;
    CipherOutputStream out(&wire, &writer.cbc);
    const std::vector<int> sizes = {1, 3, 4, 5, 11, 12, 13, 100, 70000, 2};
    Bytes expected;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        Bytes payload(static_cast<std::size_t>(sizes[i]));
        for (std::size_t j = 0; j < payload.size(); ++j)
            payload[j] = static_cast<unsigned char>(j * 7 + i);
        out.write(payload.data(), 0, static_cast<int>(payload.size()));
        out.flush();
        expected.insert(expected.end(), payload.begin(), payload.end());
    }

    FragmentingInputStream transport(wire.bytes, 1);
    CipherInputStream in(&transport, &reader.cbc);
    Bytes got;
    std::size_t packet = 0;
    while (got.size() < expected.size()) {
        unsigned char b[256];
        const int n = in.read(b, 0, sizeof b);
        ASSERT_GT(n, 0);
        // A block read stays inside one packet.
        ASSERT_LE(n, sizes[packet]);
        got.insert(got.end(), b, b + n);
        std::size_t boundary = 0;
        for (std::size_t i = 0; i <= packet; ++i)
            boundary += static_cast<std::size_t>(sizes[i]);
        if (got.size() == boundary)
            ++packet;
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(transport.position(), wire.bytes.size());
}

TEST(CipherInputStream, ZeroLengthRequestsReadNothing)
{
    FragmentingInputStream transport(Bytes(8, 0), 1);
    DesCbc reader;
    CipherInputStream in(&transport, &reader.cbc);
    unsigned char b[1];
    EXPECT_EQ(in.read(b, 0, 0), 0);
    EXPECT_EQ(in.skip(0), 0);
    EXPECT_EQ(transport.position(), 0u);
    EXPECT_EQ(in.available(), 1);
}

}
