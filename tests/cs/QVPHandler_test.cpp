/*
 * Puts a handler's stream stack over an in-memory output and a short scripted input, and checks
 * which layers each set of options places between the channel and the transport. A test builds the
 * handler through the fixture, takes its channel, writes a fixed request and compares the bytes
 * that arrive in the output; input bytes are read back through the same channel. Compressed data
 * is produced and decoded with zlib directly, so the handler is measured against zlib and not
 * against itself. The closing tests cover a handler whose stack was not built or could not be
 * built.
 */
#include "cs/connection/QVPHandler.h"

#include "Streams/ByteArrayOutputStream.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Exception.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionChannel.h"
#include "tests/cs/support/ProtocolPeers.h"
#include "tests/support/FragmentingInputStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// The handler with its stream stack built on demand, as the two sides do at the start of
// their handshakes.
class StackHandler : public corvane::QVPHandler {
public:
    using QVPHandler::QVPHandler;
    void build() { buildStreamStack({1, 2, 3, 4}); }
};

// zlib's own inflate of a stream flushed with Z_SYNC_FLUSH.
Bytes inflated(Bytes const& compressed)
{
    // Zeroing the struct leaves zalloc and zfree null, which makes zlib use its own allocator;
    // inflateInit also reads next_in and avail_in.
    z_stream zs{};
    EXPECT_EQ(inflateInit(&zs), Z_OK);
    Bytes out(65536);
    zs.next_in = const_cast<unsigned char*>(compressed.data());
    zs.avail_in = static_cast<unsigned int>(compressed.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<unsigned int>(out.size());
    const int result = inflate(&zs, Z_SYNC_FLUSH);
    // A sync-flushed stream has no end marker, so Z_STREAM_END is not expected; Z_BUF_ERROR only
    // says that no more progress was possible.
    EXPECT_TRUE(result == Z_OK || result == Z_BUF_ERROR) << result;
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return out;
}

Bytes deflated(Bytes const& plain)
{
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
    // The 1024 spare bytes hold the zlib header and the flush marker, which make a tiny input
    // grow: three plain bytes get room for 1027.
    Bytes out(plain.size() + 1024);
    zs.next_in = const_cast<unsigned char*>(plain.data());
    zs.avail_in = static_cast<unsigned int>(plain.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<unsigned int>(out.size());
    // The sync flush pushes out all pending input and ends on a byte boundary, so a reader can
    // decode everything although the stream is not finished.
    EXPECT_EQ(deflate(&zs, Z_SYNC_FLUSH), Z_OK);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

Bytes written(ByteArrayOutputStream& out)
{
    const unsigned char* data = out.getByteArray(nullptr);
    return Bytes(data, data + out.size());
}

class StreamStack : public ::testing::Test {
protected:
    // The handler keeps a pointer to input, so a caller has to declare input before the handler to
    // have it destroyed later.
    CS_RCPtr<StackHandler*> handler(unsigned int options, FragmentingInputStream& input)
    {
        CS_RCPtr<StackHandler*> made(new StackHandler(connection.get(), &input, &output, options, 5));
        made->build();
        return made;
    }

    FrameworkScope framework;
    ScopedConnection connection;
    ByteArrayOutputStream output;
};

// 1 takes one byte and 100 takes two, 0x80 0x64, so two lengths of the channel's integers are
// covered; the text follows raw, without a length.
const Bytes Request{0x01, 0x80, 0x64, 'o', 'k'};

void writeRequest(CS_Channel& channel)
{
    channel.writeInt(1);
    channel.writeInt(100);
    channel.write(reinterpret_cast<unsigned char const*>("ok"), 2);
}

} // namespace

TEST_F(StreamStack, WithoutBufferingOrCompressionTheChannelUsesTheTransportItself)
{
    FragmentingInputStream input(Bytes{0x07}, 1);
    CS_RCPtr<StackHandler*> h = handler(0x2200, input);
    EXPECT_EQ(h->getInputStream(), &input);
    EXPECT_EQ(h->getOutputStream(), &output);
    CS_RCPtr<CS_Channel*> channel = h->getChannel();
    writeRequest(*channel);
    channel->flush();
    EXPECT_EQ(written(output), Request);
    EXPECT_EQ(channel->readInt(), 7);
    h->release();
}

TEST_F(StreamStack, BufferingHoldsBytesUntilTheChannelFlushes)
{
    FragmentingInputStream input(Bytes{0x07}, 1);
    CS_RCPtr<StackHandler*> h = handler(0x2a00, input);
    EXPECT_NE(h->getOutputStream(), &output);
    CS_RCPtr<CS_Channel*> channel = h->getChannel();
    writeRequest(*channel);
    // This moves the five bytes out of the channel into the buffering stream below it; they reach
    // the transport only with the full flush that follows.
    channel->flushOutputBuffer();
    EXPECT_EQ(output.size(), 0) << "the 4096-byte buffer keeps the bytes";
    channel->flush();
    EXPECT_EQ(written(output), Request) << "unframed until the handshake switches framing on";
    EXPECT_EQ(channel->readInt(), 7);
    h->release();
}

TEST_F(StreamStack, CompressionSitsUnderTheBuffersBothWays)
{
    const Bytes fromPeer = deflated(Bytes{0x07, 0x80, 0x64});
    FragmentingInputStream input(fromPeer, 2);
    CS_RCPtr<StackHandler*> h = handler(0x2a01, input);
    CS_RCPtr<CS_Channel*> channel = h->getChannel();
    writeRequest(*channel);
    channel->flushOutputBuffer();
    EXPECT_EQ(output.size(), 0);
    channel->flush();
    EXPECT_EQ(inflated(written(output)), Request);
    EXPECT_EQ(channel->readInt(), 7);
    EXPECT_EQ(channel->readInt(), 100);
    h->release();
}

TEST_F(StreamStack, ReleasingAnotherChannelLeavesTheOwnOneWorking)
{
    FragmentingInputStream input(Bytes{0x07}, 1);
    CS_RCPtr<StackHandler*> h = handler(0x2200, input);
    CS_RCPtr<CS_Channel*> other(new CS_ConnectionChannel());
    EXPECT_FALSE(h->releaseChannel(other.get()));
    EXPECT_FALSE(h->releaseChannel(nullptr));
    CS_RCPtr<CS_Channel*> own = h->getChannel();
    ASSERT_TRUE(own->startWriting(1000));
    writeRequest(*own);
    own->flush();
    EXPECT_EQ(written(output), Request);
    EXPECT_TRUE(h->releaseChannel(own.get()));
    h->release();
    EXPECT_TRUE(h->getChannel().isNull());
    EXPECT_EQ(h->getConnection(), nullptr);
}

TEST_F(StreamStack, AHandlerWithoutAStackHasNoChannelAndDiesQuietly)
{
    FragmentingInputStream input(Bytes{}, 1);
    CS_RCPtr<StackHandler*> h(new StackHandler(connection.get(), &input, &output, 0x2a01, 5));
    EXPECT_TRUE(h->getChannel().isNull());
    try {
        h->processData();
        FAIL() << "no channel to read";
    } catch (corvane::Exception const& e) {
        EXPECT_EQ(e.getMessageCode(), 0u);
    }
    // Dropping the last reference destroys a handler that never had a stack, so its destructor
    // must cope with a missing channel.
    h.reset();
    CS_RCPtr<StackHandler*> bare(new StackHandler());
    EXPECT_EQ(bare->getOptions(), 0u);
}

TEST_F(StreamStack, ChannelWithoutStreamsIsRefused)
{
    CS_RCPtr<StackHandler*> h(new StackHandler(connection.get(), nullptr, &output, 0x2200, 5));
    try {
        h->build();
        FAIL() << "no input stream";
    } catch (CS_Exception const&) {
        EXPECT_EQ(corvane::Exception::getLastError(), 3015u);
    }
    EXPECT_TRUE(h->getChannel().isNull());
}
