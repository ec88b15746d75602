// The connection channel over in-memory streams: packet framing, the connection form of the
// request header, and skipping, with inputs delivered a few bytes at a time.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Streams/BufferedOutputStream.h"
#include "Streams/CBCCipher.h"
#include "Streams/DES.h"
#include "Streams/DeflaterOutputStream.h"
#include "Streams/IOException.h"
#include "Streams/OutputStream.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionChannel.h"
#include "cs/connection/QVPHandler.h"
#include "cs/connection/TCPCipherStreams.h"
#include "tests/support/Failures.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/MemoryChannel.h"
#include "tests/support/SituationRecorder.h"
#include "tests/support/TwoTrees.h"

namespace {

class CollectingOutputStream : public OutputStream {
public:
    using OutputStream::write;
    void write(unsigned char b) override { bytes.push_back(b); }
    void write(unsigned char const* b, int off, int n) override { bytes.insert(bytes.end(), b + off, b + off + n); }
    void flush() override { ++flushes; }

    std::vector<unsigned char> bytes;
    int flushes = 0;
};

// Every read returns 0: a source that never brings anything.
class StalledInputStream : public InputStream {
public:
    unsigned char read() override { return 0xFF; }
    int read(unsigned char*, int, int) override
    {
        ++reads;
        return 0;
    }
    int reads = 0;
};

// Delivers its bytes in reads of up to chunk bytes and counts how often it is asked what it holds.
class CountingAvailableStream : public FragmentingInputStream {
public:
    explicit CountingAvailableStream(std::vector<unsigned char> bytes, int chunk = 65536)
        : FragmentingInputStream(std::move(bytes), chunk)
    {
    }
    int available() override
    {
        ++availableCalls;
        return FragmentingInputStream::available();
    }
    int availableCalls = 0;
};

std::vector<unsigned char> header(int type, unsigned int length)
{
    return {static_cast<unsigned char>(type), static_cast<unsigned char>(length >> 24),
            static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 8),
            static_cast<unsigned char>(length)};
}

std::vector<unsigned char> operator+(std::vector<unsigned char> a, std::vector<unsigned char> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<unsigned char> packet(int type, std::vector<unsigned char> const& payload)
{
    return header(type, static_cast<unsigned int>(payload.size())) + payload;
}

class ConnectionChannelTest : public ::testing::Test {
protected:
    ConnectionChannelTest()
    {
        CS_ComponentServer::initialize(0, 0);
        connection = CS_Connection::create();
        monitor = new SituationRecorder();
        connection->setProgramMonitor(CS_RCPtr<CS_ProgramMonitor*>(monitor), CS_Component::ExecuteLocally);
    }
    ~ConnectionChannelTest() override
    {
        channel.reset();
        connection->release();
        connection.reset();
        monitor.reset();
        CS_ComponentServer::shutdown();
    }

    // A channel over the given input, delivered chunk bytes per read, writing to output (to out
    // when none is given).
    CS_ConnectionChannel& open(std::vector<unsigned char> const& input, int chunk, bool framed,
                               OutputStream* output = nullptr)
    {
        in = std::make_unique<FragmentingInputStream>(input, chunk);
        in->setAvailable(FragmentingInputStream::Available::Everything);
        return openOn(in.get(), framed, output);
    }

    CS_ConnectionChannel& openOn(InputStream* input, bool framed, OutputStream* output = nullptr)
    {
        channel = new CS_ConnectionChannel();
        EXPECT_TRUE(channel->initialize(CS_RCPtr<CS_Component*>(connection), input, output != nullptr ? output : &out,
                                        nullptr));
        if (framed)
            channel->startFraming();
        return *channel;
    }

    std::string readText(int n)
    {
        std::string text(static_cast<size_t>(n), '\0');
        channel->readFully(reinterpret_cast<unsigned char*>(text.data()), 0, n);
        return text;
    }

    CS_RCPtr<CS_Connection*> connection;
    CS_RCPtr<SituationRecorder*> monitor;
    std::unique_ptr<FragmentingInputStream> in;
    CollectingOutputStream out;
    CS_RCPtr<CS_ConnectionChannel*> channel;
};

TEST_F(ConnectionChannelTest, WrittenPacketsHaveTheirHeaderAndPayloadBytes)
{
    std::vector<unsigned char> ten(10, 'x');
    std::vector<unsigned char> twenty(20, 'y');
    std::vector<unsigned char> large(9000);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<unsigned char>(i);
    struct Case {
        char const* what;
        bool framed;
        std::function<void(CS_ConnectionChannel&)> write;
        std::vector<unsigned char> expected;
        unsigned int counted;
    } const cases[] = {
        {"request of 10 bytes", true, [&](CS_ConnectionChannel& c) { c.write(ten.data(), 10); }, packet(2, ten), 10},
        {"5000 single bytes", true,
         [](CS_ConnectionChannel& c) {
             for (int i = 0; i < 5000; ++i)
                 c.write(static_cast<unsigned char>('z'));
         },
         packet(1, std::vector<unsigned char>(4096, 'z')) + packet(2, std::vector<unsigned char>(904, 'z')), 5000},
        {"nothing to end", true, [](CS_ConnectionChannel&) {}, header(2, 0), 0},
        {"large block after 20 bytes", true,
         [&](CS_ConnectionChannel& c) {
             c.write(twenty.data(), 20);
             c.write(large.data(), 9000);
         },
         packet(1, twenty) + packet(1, std::vector<unsigned char>(large.begin(), large.begin() + 4096)) +
             packet(1, std::vector<unsigned char>(large.begin() + 4096, large.begin() + 8192)) +
             packet(1, std::vector<unsigned char>(large.begin() + 8192, large.end())) + header(2, 0),
         9020},
        {"unframed", false, [&](CS_ConnectionChannel& c) { c.write(ten.data(), 10); }, ten, 10},
        {"unframed large block after 20 bytes", false,
         [&](CS_ConnectionChannel& c) {
             c.write(twenty.data(), 20);
             c.write(large.data(), 9000);
         },
         twenty + large, 9020},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        out.bytes.clear();
        out.flushes = 0;
        CS_ConnectionChannel& ch = open({}, 4096, c.framed);
        c.write(ch);
        ch.flush();
        EXPECT_EQ(out.bytes, c.expected);
        EXPECT_EQ(out.flushes, 1) << "the flush reaches the stream stack";
        EXPECT_EQ(ch.getBytesWritten(), c.counted);
    }
}

// What the socket's stream does with writes: each block or gathered write that carries bytes is
// one send (one system call); an empty one sends nothing.
class SendCountingOutputStream : public OutputStream {
public:
    using OutputStream::write;
    void write(unsigned char b) override { write(&b, 0, 1); }
    void write(unsigned char const* b, int off, int n) override
    {
        GatherPiece const piece{b + off, n};
        writeGathered(&piece, 1);
    }
    void writeGathered(GatherPiece const* pieces, int count) override
    {
        int sent = 0;
        for (int i = 0; i < count; ++i) {
            bytes.insert(bytes.end(), pieces[i].bytes, pieces[i].bytes + pieces[i].length);
            sent += pieces[i].length;
        }
        if (sent > 0)
            ++sends;
    }

    std::vector<unsigned char> bytes;
    int sends = 0;
};

std::vector<unsigned char> requestBytes(int n)
{
    std::vector<unsigned char> data(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        data[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 31 + (i >> 8));
    return data;
}

// The wire form of a request written as one block and flushed: under the buffer size, one packet
// that ends the frame; from it on, packets of up to the buffer size that go on, then an empty
// packet that ends the frame.
std::vector<unsigned char> framedRequest(std::vector<unsigned char> const& data)
{
    if (data.size() < CS_Channel::BufferSize)
        return packet(2, data);
    std::vector<unsigned char> wire;
    for (size_t at = 0; at < data.size(); at += CS_Channel::BufferSize) {
        size_t const end = std::min(data.size(), at + CS_Channel::BufferSize);
        wire = wire + packet(1, std::vector<unsigned char>(data.begin() + static_cast<long>(at),
                                                           data.begin() + static_cast<long>(end)));
    }
    return wire + header(2, 0);
}

// The sizes of the framed requests below, with the sends each costs over the handler's
// 4096-byte buffered stream on a socket. A request that fits one packet leaves in one send at its
// flush, header and payload together; a packet that goes on with the frame is held until the
// next one, and the two leave together, or until the flush, with which it leaves. A larger block
// leaves in one send, all its packets gathered (up to a whole bridge batch's), and its frame's end
// in one more.
struct RequestSize {
    int n;
    int sends;
};
RequestSize const FramedRequestSizes[] = {{0, 1},     {1, 1},     {4091, 1},  {4092, 1},      {4095, 1},
                                          {4096, 1},  {4097, 2},  {20000, 2}, {65536, 2},     {262214, 2},
                                          {400000, 3}};

TEST_F(ConnectionChannelTest, FramedRequestsKeepTheirBytesAndLeaveInOneSendWhenTheyFitOnePacket)
{
    SendCountingOutputStream socket;
    BufferedOutputStream buffered(&socket, corvane::QVPHandler::StreamBufferSize);
    open({}, 4096, true, &buffered);
    std::vector<unsigned char> wire;
    for (RequestSize const& size : FramedRequestSizes) {
        SCOPED_TRACE(size.n);
        std::vector<unsigned char> const data = requestBytes(size.n);
        int const sendsBefore = socket.sends;
        channel->write(data.data(), size.n);
        channel->flush();
        wire = wire + framedRequest(data);
        EXPECT_EQ(socket.bytes, wire) << "everything up to the flush has left, in order";
        EXPECT_EQ(socket.sends - sendsBefore, size.sends);
    }
}

// A held packet leaves with the packet written after it, in the same send, and at the latest
// with its request's flush.
TEST_F(ConnectionChannelTest, HeldPacketLeavesWithTheNextPacketOrTheFlush)
{
    SendCountingOutputStream socket;
    BufferedOutputStream buffered(&socket, corvane::QVPHandler::StreamBufferSize);
    open({}, 4096, true, &buffered);
    std::vector<unsigned char> const first = requestBytes(CS_Channel::BufferSize);
    std::vector<unsigned char> const second(CS_Channel::BufferSize, 0xA5);
    std::vector<unsigned char> const third(CS_Channel::BufferSize, 0x3C);

    channel->write(first.data(), CS_Channel::BufferSize);
    EXPECT_TRUE(socket.bytes.empty()) << "the first packet is held";
    channel->write(second.data(), CS_Channel::BufferSize);
    EXPECT_EQ(socket.bytes, packet(1, first) + packet(1, second));
    EXPECT_EQ(socket.sends, 1) << "the held packet leaves in the send of the next one";
    channel->write(third.data(), CS_Channel::BufferSize);
    EXPECT_EQ(socket.sends, 1);
    channel->flush();
    EXPECT_EQ(socket.bytes, packet(1, first) + packet(1, second) + packet(1, third) + header(2, 0));
    EXPECT_EQ(socket.sends, 2) << "the flush sends the held packet with the frame's end";
}

// Fails every write with the given message, as a socket's stream does once the peer is gone.
class FailingOutputStream : public OutputStream {
public:
    explicit FailingOutputStream(char const* message) : m_message(message) {}
    using OutputStream::write;
    void write(unsigned char) override { throw IOException(m_message); }
    void write(unsigned char const*, int, int) override { throw IOException(m_message); }

private:
    char const* m_message;
};

// A stream failure while a request leaves is the channel's failure with the stream's reason (a
// closed pipe reported at once), whichever way the bytes go: a small request at its flush, a large
// block packet by packet (framed, the held packet leaves with the next one) or straight on
// (unframed).
TEST_F(ConnectionChannelTest, AFailedSendIsRecordedWithTheStreamsReason)
{
    std::vector<unsigned char> const data = requestBytes(9000);
    struct Reason {
        char const* message;
        int code;
        bool reportedAtOnce;
    } const reasons[] = {{"Pipe was closed", 11341, true}, {"Connection reset by peer", 11114, false}};
    for (Reason const& reason : reasons) {
        for (bool framed : {true, false}) {
            for (int n : {10, 9000}) {
                SCOPED_TRACE(std::string(reason.message) + (framed ? ", framed, " : ", unframed, ") +
                             std::to_string(n) + " bytes");
                FailingOutputStream failing(reason.message);
                open({}, 4096, framed, &failing);
                monitor->clear();
                EXPECT_EQ(failureCode([&] {
                              channel->write(data.data(), n);
                              channel->flush();
                          }),
                          reason.code);
                EXPECT_EQ(monitor->withId(reason.code).size(), reason.reportedAtOnce ? 1U : 0U);
                channel->release();
            }
        }
    }
}

// The layers the handlers put under the framed channel's buffered stream, outermost first:
// zlib (the compression option), then DES-CBC packets over 16384-byte buffers (plain TCP with
// a cipher).
class OutputLayers {
public:
    OutputLayers(OutputStream* transport, bool compressed, bool enciphered)
        : m_des(0x0123456789ABCDEFLL), m_cbc(&m_des), m_top(transport)
    {
        if (enciphered) {
            m_cipher.open(&m_noInput, m_top, &m_cbc);
            m_top = m_cipher.output();
        }
        if (compressed) {
            m_deflater = std::make_unique<DeflaterOutputStream>(m_top, corvane::QVPHandler::CompressionBufferSize);
            m_top = m_deflater.get();
        }
    }
    OutputStream* top() const { return m_top; }

private:
    DES m_des;
    CBCCipher m_cbc;
    FragmentingInputStream m_noInput{{}, 1};
    corvane::TCPCipherStreams m_cipher;
    std::unique_ptr<DeflaterOutputStream> m_deflater;
    OutputStream* m_top;
};

// A framed channel's stream stack, its socket counting sends, and the same layers over a reference
// socket, which receives the wire bytes that the requests must make, one request at a time.
struct LayeredWire {
    LayeredWire(bool compressed, bool enciphered)
        : layers(&socket, compressed, enciphered), buffered(layers.top(), corvane::QVPHandler::StreamBufferSize),
          referenceLayers(&reference, compressed, enciphered)
    {
    }
    void expect(std::vector<unsigned char> const& wire)
    {
        referenceLayers.top()->write(wire.data(), 0, static_cast<int>(wire.size()));
        referenceLayers.top()->flush();
    }

    SendCountingOutputStream socket;
    OutputLayers layers;
    BufferedOutputStream buffered;
    SendCountingOutputStream reference;
    OutputLayers referenceLayers;
};

struct Stack {
    char const* what;
    bool compressed;
    bool enciphered;
};

// Compressed and enciphered bytes depend on where each flush falls, never on how the buffered
// stream cuts the bytes between flushes: the framed requests must come out as the same wire
// bytes fed to the same layers one request at a time.
TEST_F(ConnectionChannelTest, FramedRequestsKeepTheirBytesUnderCompressionAndCipherLayers)
{
    Stack const stacks[] = {{"compressed", true, false}, {"enciphered", false, true}, {"both", true, true}};
    for (Stack const& stack : stacks) {
        SCOPED_TRACE(stack.what);
        LayeredWire wire(stack.compressed, stack.enciphered);
        open({}, 4096, true, &wire.buffered);
        for (RequestSize const& size : FramedRequestSizes) {
            SCOPED_TRACE(size.n);
            std::vector<unsigned char> const data = requestBytes(size.n);
            channel->write(data.data(), size.n);
            channel->flush();
            wire.expect(framedRequest(data));
            EXPECT_EQ(wire.socket.bytes, wire.reference.bytes);
        }
        channel->release();
        channel.reset();
    }
}

// The packets of bytes written before a large block: full output buffers, then what is left in
// the buffer, each a packet that goes on with the frame.
std::vector<unsigned char> bufferedPackets(std::vector<unsigned char> const& head)
{
    std::vector<unsigned char> wire;
    for (size_t at = 0; at < head.size(); at += CS_Channel::BufferSize) {
        size_t const end = std::min(head.size(), at + CS_Channel::BufferSize);
        wire = wire + packet(1, std::vector<unsigned char>(head.begin() + static_cast<long>(at),
                                                           head.begin() + static_cast<long>(end)));
    }
    return wire;
}

// A request's last block written together with its frame's end, as a bridge sends a final batch
// behind the batch's head: the wire bytes are those of a write and a flush one after the other,
// also under compression and cipher layers; on a plain stack all of it leaves in one send while
// the packets fit one gathered write (a whole bridge batch's do), whether or not a full output
// buffer's packet was held before. Read back by a channel whose source brings a few bytes at a
// time, every packet arrives whole and in order.
TEST_F(ConnectionChannelTest, ABlockWrittenWithItsFrameEndHasTheSameBytesInOneSend)
{
    Stack const stacks[] = {{"plain", false, false}, {"compressed", true, false}, {"enciphered", false, true},
                            {"both", true, true}};
    struct Request {
        int head;   // bytes written one at a time before the block (a full buffer's packet is held)
        int block;
        int sends;  // on the plain stack
    } const requests[] = {{10, 4096, 1},   {4106, 4097, 1},  {3, 65536, 1},     {4096 + 5, 65536, 1},
                          {17, 262214, 1}, {4200, 262214, 1}, {11, 400000, 2}};
    for (Stack const& stack : stacks) {
        SCOPED_TRACE(stack.what);
        LayeredWire wire(stack.compressed, stack.enciphered);
        SendCountingOutputStream& socket = wire.socket;
        open({}, 4096, true, &wire.buffered);
        std::vector<unsigned char> payload;
        unsigned int written = 0;
        for (Request const& request : requests) {
            SCOPED_TRACE(std::to_string(request.head) + " + " + std::to_string(request.block));
            std::vector<unsigned char> head = requestBytes(request.head);
            for (unsigned char& byte : head)
                byte ^= 0xC3;
            std::vector<unsigned char> const block = requestBytes(request.block);
            int const sendsBefore = socket.sends;
            for (unsigned char byte : head)
                channel->write(byte);
            channel->writeAndFlush(block.data(), request.block);
            written += static_cast<unsigned int>(request.head + request.block);
            wire.expect(bufferedPackets(head) + framedRequest(block));
            EXPECT_EQ(socket.bytes, wire.reference.bytes);
            EXPECT_EQ(channel->getBytesWritten(), written);
            if (!stack.compressed && !stack.enciphered) {
                EXPECT_EQ(socket.sends - sendsBefore, request.sends);
            }
            payload = payload + head + block;
        }
        channel->release();
        if (stack.compressed || stack.enciphered)
            continue;
        for (int chunk : {1, 3, 4101}) {
            SCOPED_TRACE(chunk);
            open(socket.bytes, chunk, true);
            std::vector<unsigned char> got(payload.size());
            channel->readFully(got.data(), 0, static_cast<int>(got.size()));
            EXPECT_EQ(got, payload);
            EXPECT_EQ(channel->available(), 0);
            EXPECT_EQ(channel->getInputPacketType(), 2) << "the last frame's empty end";
            EXPECT_EQ(failureCode([&] { channel->read(); }), 11018) << "nothing after it";
            channel->release();
        }
    }
}

// Unframed, a block written with its request's end leaves as it is, with the bytes before it, in
// one send.
TEST_F(ConnectionChannelTest, UnframedBlockWrittenWithItsEndLeavesAsItIsInOneSend)
{
    SendCountingOutputStream socket;
    BufferedOutputStream buffered(&socket, corvane::QVPHandler::StreamBufferSize);
    open({}, 4096, false, &buffered);
    std::vector<unsigned char> const head = requestBytes(20);
    std::vector<unsigned char> const block = requestBytes(70000);
    channel->write(head.data(), 20);
    channel->writeAndFlush(block.data(), 70000);
    EXPECT_EQ(socket.bytes, head + block);
    EXPECT_EQ(socket.sends, 1);
}

TEST_F(ConnectionChannelTest, FramedInputIsReadPacketByPacketSkippingEmptyOnes)
{
    std::vector<unsigned char> const input = packet(1, {'a', 'b', 'c'}) + header(2, 0) + packet(2, {'d', 'e'});
    for (int chunk : {1, 2, 3, 4096}) {
        SCOPED_TRACE(chunk);
        open(input, chunk, true);
        EXPECT_EQ(readText(3), "abc");
        EXPECT_EQ(channel->getInputPacketType(), 1);
        EXPECT_EQ(readText(2), "de");
        EXPECT_EQ(channel->getInputPacketType(), 2);
        EXPECT_EQ(failureCode([&] { channel->read(); }), 11018) << "the end of the stream";
    }
}

// Framed input is read in blocks of the read-ahead size, many packets and their headers
// together, and the stream is never asked what it holds while the channel has bytes in hand.
TEST_F(ConnectionChannelTest, FramedInputIsReadInBlocksOfTheReadAheadSizeWithoutAskingTheStream)
{
    std::vector<unsigned char> wire;
    std::vector<unsigned char> payload;
    for (int i = 0; i < 70; ++i) {
        std::vector<unsigned char> const data = requestBytes(CS_Channel::BufferSize + i);
        wire = wire + framedRequest(data);
        payload = payload + data;
    }
    ASSERT_GT(wire.size(), 2u * CS_ConnectionChannel::ReadAheadSize);
    CountingAvailableStream source(wire, CS_ConnectionChannel::ReadAheadSize);
    openOn(&source, true);
    std::vector<unsigned char> got(payload.size());
    channel->readFully(got.data(), 0, static_cast<int>(got.size()));
    EXPECT_EQ(got, payload);
    EXPECT_EQ(source.largestRequest(), CS_ConnectionChannel::ReadAheadSize);
    int const blocks = static_cast<int>((wire.size() + CS_ConnectionChannel::ReadAheadSize - 1) /
                                        CS_ConnectionChannel::ReadAheadSize);
    EXPECT_LE(source.blockReads(), blocks) << "every read but the last brings a full block";
    EXPECT_EQ(source.availableCalls, 0);
}

// The read-ahead holds many packets, and a source that delivers a few bytes at a time (or a
// block and a little) cuts headers and payloads anywhere within and across its reads: every
// payload byte arrives in order, empty packets count as nothing and the frames keep their types.
TEST_F(ConnectionChannelTest, PacketsCutAnywhereByTheSourceArriveWholeAndInOrder)
{
    std::vector<unsigned char> wire;
    std::vector<unsigned char> payload;
    for (int i = 0; i < 12; ++i) {
        std::vector<unsigned char> const data = requestBytes(i % 3 == 0 ? 3 * CS_Channel::BufferSize + i : 17 * i + 1);
        wire = wire + header(1, 0) + framedRequest(data);
        payload = payload + data;
    }
    for (int chunk : {1, 3, 4101, CS_ConnectionChannel::ReadAheadSize - 2}) {
        SCOPED_TRACE(chunk);
        open(wire, chunk, true);
        std::vector<unsigned char> got(payload.size());
        for (size_t at = 0; at < got.size();) {
            int const n = std::min(static_cast<int>(got.size() - at), 1000 + static_cast<int>(at % 7000));
            channel->readFully(got.data(), static_cast<int>(at), n);
            at += static_cast<size_t>(n);
        }
        EXPECT_EQ(got, payload);
        EXPECT_EQ(channel->getInputPacketType(), 2) << "the last frame's end";
        EXPECT_EQ(failureCode([&] { channel->read(); }), 11018) << "the end of the stream";
    }
}

// Lengths that lie, read ahead together with good packets: the good packets' bytes arrive; a
// negative length puts the input into the error state; a length beyond what the stream brings
// gives the bytes there are and then the end of the stream, reading nothing past the buffers.
TEST_F(ConnectionChannelTest, LyingLengthsAmongReadAheadPacketsFailWithoutLosingTheGoodOnes)
{
    std::vector<unsigned char> const good = packet(1, requestBytes(3000)) + packet(2, requestBytes(10));
    struct Case {
        char const* name;
        std::vector<unsigned char> lie;
        int lieBytes;  // payload bytes of the lying packet that can be read
        int failure;
    } const cases[] = {
        {"negative", header(1, 0x80000000u) + packet(2, {'x'}), 0, 11121},
        {"beyond the stream", header(1, 5000) + requestBytes(700), 700, 11018},
        {"largest", header(2, 0x7FFFFFFFu) + requestBytes(9000), 9000, 11018},
    };
    for (Case const& c : cases) {
        for (int chunk : {2, CS_ConnectionChannel::ReadAheadSize}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(chunk));
            open(good + c.lie, chunk, true);
            std::vector<unsigned char> got(3010);
            channel->readFully(got.data(), 0, 3010);
            EXPECT_EQ(got, requestBytes(3000) + requestBytes(10));
            if (c.lieBytes > 0) {
                std::vector<unsigned char> lied(static_cast<size_t>(c.lieBytes));
                channel->readFully(lied.data(), 0, c.lieBytes);
                EXPECT_EQ(lied, requestBytes(c.lieBytes));
            }
            EXPECT_EQ(failureCode([&] { channel->read(); }), c.failure);
        }
    }
}

TEST_F(ConnectionChannelTest, UnframedInputPassesPlainBytes)
{
    open({'a', 'b', 2, 0, 0, 0, 0}, 1, false);
    EXPECT_EQ(readText(7), std::string("ab\2\0\0\0\0", 7));
}

TEST_F(ConnectionChannelTest, NegativeLengthPutsTheInputIntoTheErrorState)
{
    open(header(1, 0x80000000u) + packet(2, {'x'}), 2, true);
    EXPECT_EQ(failureCode([&] { channel->read(); }), 11121);
    EXPECT_EQ(channel->getInputPacketType(), 3);
    EXPECT_EQ(failureCode([&] { channel->skipCurrentInputFrame(); }), 11121);
    EXPECT_EQ(failureCode([&] { channel->skipInput(1); }), 11121);
    EXPECT_TRUE(monitor->hasText(L"Stack Trace: CS_ConnectionChannel::readPacketHeader ()"));
}

TEST_F(ConnectionChannelTest, SourceThatBringsNothingGivesUpAfterItsRetries)
{
    StalledInputStream stalled;
    openOn(&stalled, true);
    EXPECT_EQ(failureCode([&] { channel->read(); }), 11018);
    EXPECT_EQ(stalled.reads, 1002);
    EXPECT_EQ(monitor->responsesWithText(L"CS_ConnectionChannel::fill (): There is no available data (1)."), 1);
}

TEST_F(ConnectionChannelTest, AvailableConsumesAnEmptyFrameEnd)
{
    open(header(2, 0), 4096, true);
    EXPECT_EQ(channel->available(), 0);
    EXPECT_EQ(in->size(), 0u) << "the header was read";
    EXPECT_EQ(channel->getInputPacketType(), 2);
}

// Recovery skips the rest of a damaged frame. A frame may end with an empty packet; the skip
// must stop there and leave the next frame whole.
TEST_F(ConnectionChannelTest, SkippingAFrameStopsAtItsEmptyEndAndKeepsTheNextFrame)
{
    std::vector<unsigned char> const input = packet(1, {'d', 'a', 'm'}) + packet(1, std::vector<unsigned char>(5000, 'g')) +
                                             header(2, 0) + packet(2, {'n', 'e', 'x', 't'});
    for (int chunk : {1, 7, 4096}) {
        SCOPED_TRACE(chunk);
        open(input, chunk, true);
        EXPECT_EQ(readText(1), "d");
        EXPECT_EQ(channel->skipCurrentInputFrame(), 2 + 5000);
        EXPECT_EQ(readText(4), "next");
    }
}

TEST_F(ConnectionChannelTest, SkippingPastTheEndOfTheStreamFails)
{
    for (bool framed : {true, false}) {
        SCOPED_TRACE(framed);
        open(framed ? packet(1, {'a', 'b'}) : bytes({'a', 'b'}), 1, framed);
        EXPECT_EQ(readText(1), "a");
        EXPECT_EQ(failureCode([&] { channel->skipInput(5); }), 11018);
    }
}

TEST_F(ConnectionChannelTest, OneStopGivesUpEveryHoldOfTheCallingThread)
{
    open({}, 4096, true);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(channel->startReading(0));
        ASSERT_TRUE(channel->startWriting(0));
    }
    bool otherReads = true;
    std::thread([&] { otherReads = channel->startReading(0); }).join();
    EXPECT_FALSE(otherReads) << "held by this thread";
    EXPECT_TRUE(channel->stopReading());
    EXPECT_TRUE(channel->stopWriting());
    bool otherWrites = false;
    std::thread([&] {
        otherReads = channel->startReading(0);
        otherWrites = channel->startWriting(0);
        channel->stopReading();
        channel->stopWriting();
    }).join();
    EXPECT_TRUE(otherReads);
    EXPECT_TRUE(otherWrites);
}

TEST_F(ConnectionChannelTest, AReleasedChannelWritesNothingMoreAndFails)
{
    // The handler deletes its streams right after releasing the channel; a writer that comes
    // later (a bridge channel's dispatcher answering) must not reach them.
    for (bool framed : {false, true}) {
        SCOPED_TRACE(framed ? "framed" : "unframed");
        open({}, 4096, framed);
        EXPECT_TRUE(channel->release());
        out.bytes.clear();
        unsigned char const payload[3] = {1, 2, 3};
        EXPECT_EQ(failureCode([&] {
                      channel->write(payload, 3);
                      channel->flush();
                  }),
                  11114);
        EXPECT_TRUE(out.bytes.empty());
    }
}

// ---- the connection form of the request header ----

class HeaderTest : public ConnectionChannelTest {
protected:
    // A chain of components of the given depth below the connection, ids 1, 2, ...
    CS_RCPtr<CS_Component*> chain(CS_RCPtr<CS_Component*> const& top, int depth)
    {
        CS_RCPtr<CS_Component*> current = top;
        for (int i = 1; i <= depth; ++i) {
            current = CS_RCPtr<CS_Component*>(attachComponent<CS_Component>(current, static_cast<unsigned int>(i), L"Test::Link"));
            kept.push_back(current);
        }
        return current;
    }

    std::vector<CS_RCPtr<CS_Component*>> kept;
};

TEST_F(HeaderTest, WrittenHeadersNameThePathFromTheConnection)
{
    open({}, 4096, false);
    CS_RCPtr<CS_Component*> five(attachComponent<CS_Component>(CS_RCPtr<CS_Component*>(connection), 5, L"Test::Five"));
    kept.push_back(five);
    channel->writeComponent(CS_RCPtr<CS_Component*>(connection), 0x1101);
    channel->flushOutputBuffer();
    EXPECT_EQ(out.bytes, bytes({0xA2, 0x01, 0x00}));
    out.bytes.clear();
    channel->writeComponent(five, 0x1002);
    channel->flushOutputBuffer();
    EXPECT_EQ(out.bytes, bytes({0xA0, 0x02, 0x01, 0x05}));

    CS_RCPtr<CS_Component*> ten = chain(CS_RCPtr<CS_Component*>(connection), 10);
    EXPECT_NO_THROW(channel->writeComponent(ten, 7));
    CS_RCPtr<CS_Component*> eleven(attachComponent<CS_Component>(ten, 11, L"Test::Deep"));
    kept.push_back(eleven);
    EXPECT_EQ(failureCode([&] { channel->writeComponent(eleven, 7); }), 3014);

    CS_RCPtr<CS_Connection*> other = CS_Connection::create();
    CS_RCPtr<CS_Component*> stranger(attachComponent<CS_Component>(CS_RCPtr<CS_Component*>(other), 5, L"Test::Stranger"));
    EXPECT_EQ(failureCode([&] { channel->writeComponent(stranger, 7); }), 11068);
    EXPECT_EQ(failureCode([&] { channel->writeComponent(CS_RCPtr<CS_Component*>(), 7); }), 3015);
    stranger.reset();
    other->release();
    for (auto& k : kept)
        k.reset();
}

TEST_F(HeaderTest, ReadHeadersResolveThePathAndRefuseBadCounts)
{
    CS_RCPtr<CS_Component*> five(attachComponent<CS_Component>(CS_RCPtr<CS_Component*>(connection), 5, L"Test::Five"));
    kept.push_back(five);
    struct Case {
        char const* what;
        std::vector<unsigned char> input;
        int code;             // -1: resolved
        int restBytes;        // bytes left unread afterwards
    } const cases[] = {
        {"count 0 names the connection", {0xA2, 0x01, 0x00, 0x63}, -1, 1},
        {"one id", {0x10, 0x01, 0x05, 0x63}, -1, 1},
        {"count 11", {0x10, 0x0B, 0x05, 0x05}, 11121, 2},
        {"negative count", {0x10, 0x7F, 0x05, 0x05}, 11121, 2},
        {"first of two ids is no child", {0x10, 0x02, 0x09, 0x05}, 11068, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.input, 1, false);
        int id = 0;
        int code = failureCode([&] { channel->readComponent(&id); });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(channel->available(), c.restBytes);
    }
}

TEST_F(HeaderTest, LastComponentIsKeptForDiagnosticsAndNotChangedByTheConnectionsOwnRequests)
{
    CS_RCPtr<CS_Component*> five(attachComponent<CS_Component>(CS_RCPtr<CS_Component*>(connection), 5, L"Test::Five"));
    kept.push_back(five);
    open({0x21, 0x01, 0x05, 0xA2, 0x01, 0x00, 0x22, 0x02, 0x09, 0x05}, 3, false);
    int id = 0;
    EXPECT_EQ(channel->readComponent(&id), five);
    EXPECT_EQ(id, 0x21);
    EXPECT_EQ(channel->readComponent(&id), CS_RCPtr<CS_Component*>(connection));
    EXPECT_EQ(failureCode([&] { channel->readComponent(&id); }), 11068);
    monitor->respondToSituation(true);
    EXPECT_TRUE(monitor->hasText(L"Failed to read component: component = Corvane::ComponentServer::CS_Connection, requestID = 0x22, numIds = 2, "
                                  L"id = 9, lastComponent = Test::Five, lastRequestId = 0x21"));
}

TEST_F(HeaderTest, TeardownOnAnotherThreadWhileTheReaderResolvesHeaders)
{
    // The connection releases its channel on the main thread while the reading thread is still
    // taking headers; neither may write what the other reads unguarded (ThreadSanitizer sees it).
    CS_RCPtr<CS_Component*> five(attachComponent<CS_Component>(CS_RCPtr<CS_Component*>(connection), 5, L"Test::Five"));
    kept.push_back(five);
    std::vector<unsigned char> input;
    for (int i = 0; i < 20000; ++i)
        input.insert(input.end(), {0x21, 0x01, 0x05});
    open(input, 4096, false);
    std::promise<void> firstResolved;
    int resolved = 0;
    std::thread reader([&] {
        try {
            for (int id = 0;; ++resolved) {
                channel->readComponent(&id);
                if (resolved == 0)
                    firstResolved.set_value();
            }
        } catch (...) {
        }
    });
    EXPECT_EQ(firstResolved.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(channel->release());
    reader.join();
    EXPECT_GE(resolved, 1);
}

// Takes one byte of payload per request and counts the requests.
class CountingTarget : public CS_Component {
public:
    void processRequest(CS_InRequest& request) override
    {
        request.channel()->read();
        request.release();
        ++served;
    }
    int served = 0;
};

TEST_F(HeaderTest, AReadPassServesTheRequestsInHandAndNeverAsksTheStream)
{
    // Only an open connection is read: it takes a socket, while the channel reads its own streams.
    LoopbackSockets sockets;
    connection->acceptSocket(sockets.releaseAccepting());
    CS_RCPtr<CountingTarget*> target = attachComponent<CountingTarget>(CS_RCPtr<CS_Component*>(connection), 5, L"Test::Counter");
    std::vector<unsigned char> const request = {0x21, 0x01, 0x05, 'x'};
    int const requests = 3;
    struct Case {
        char const* what;
        bool framed;
        std::vector<unsigned char> onTheWire;  // one request
        bool readOneByOne;  // each read of the stream brings one request, else all of them
    } const cases[] = {
        {"unframed, all in one read", false, request, false},
        {"unframed, one request per read", false, request, true},
        {"framed, all in one read", true, packet(2, request), false},
        {"framed, one request per read", true, packet(2, request), true},
        {"framed, frames closed by empty packets", true, packet(1, request) + header(2, 0), false},
        {"framed, frames closed by empty packets, one per read", true, packet(1, request) + header(2, 0), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> wire;
        for (int i = 0; i < requests; ++i)
            wire = wire + c.onTheWire;
        CountingAvailableStream source(wire, c.readOneByOne ? static_cast<int>(c.onTheWire.size()) : 65536);
        openOn(&source, c.framed);
        target->served = 0;
        int passes = 0;
        // Past the last request the stream has ended: a pass that read on would fail.
        while (target->served < requests && passes < requests) {
            ASSERT_NO_THROW(channel->processData());
            ++passes;
        }
        EXPECT_EQ(target->served, requests);
        EXPECT_EQ(passes, c.readOneByOne ? requests : 1) << "a pass serves exactly what was in hand";
        EXPECT_EQ(source.availableCalls, 0);
        channel->release();
        channel.reset();
    }
    target->release();
}

}  // namespace
