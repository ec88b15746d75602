/*
 * Tests the deflating and inflating streams against each other, and the Deflater and Inflater
 * classes directly. Typically a DeflaterOutputStream writes into a RecordingOutputStream in
 * memory, and the recorded bytes then go, often in small pieces, through an InflaterInputStream
 * whose output is compared with the original message. A test flushes or finishes its writer before
 * it looks at the recorded bytes, because zlib may hold data back until then. A flushed but
 * unfinished stream has no final block, so a reader that goes past its data meets the end of the
 * source as an exception. The random data comes from fixed seeds, so a failure repeats on the next
 * run.
 */
#include "Streams/ByteArrayInputStream.h"
#include "Streams/DataInputStream.h"
#include "Streams/DeflaterOutputStream.h"
#include "Streams/IOException.h"
#include "Streams/InflaterInputStream.h"
#include "tests/Streams/support/RecordingOutputStream.h"
#include "tests/Streams/support/StreamTestHelpers.h"
#include "tests/support/FragmentingInputStream.h"

#include <gtest/gtest.h>

#include <random>
#include <typeinfo>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// zlib ends a sync flush with an empty stored block, whose length field 0x0000 and its complement
// 0xFFFF are these four bytes.
const Bytes kSyncMarker = {0x00, 0x00, 0xFF, 0xFF};

Bytes randomBytes(std::size_t n, unsigned seed)
{
    // Bytes drawn evenly from all 256 values give zlib nothing to shorten, so the compressed form
    // is about as long as the input.
    std::mt19937 generator(seed);
    Bytes bytes(n);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(generator());
    return bytes;
}

Bytes textBytes(std::size_t n, unsigned seed)
{
    // Single letters are picked at random, not words, so it is the small alphabet that makes the
    // data compressible. The - 1 keeps the string's terminating zero out of the choice.
    static const char words[] = "the quick brown fox jumps over a lazy dog while streams flow ";
    std::mt19937 generator(seed);
    Bytes bytes(n);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(words[generator() % (sizeof(words) - 1)]);
    return bytes;
}

bool endsWith(const Bytes& bytes, const Bytes& tail)
{
    // The size test has to come first: with a tail longer than the data, end() minus the tail's
    // size would point before the beginning.
    return bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size()));
}

// Reads everything an inflater stream gives until its source ends.
Bytes inflateAll(const Bytes& compressed)
{
    FragmentingInputStream source(compressed, 7);
    InflaterInputStream in(&source);
    Bytes out;
    unsigned char b[1000];
    // A finished source and a merely flushed one both end here: the loop stops when a read gives
    // nothing, and EOFException covers a source that runs out with the zlib stream still open.
    // Other exceptions pass through and fail the calling test.
    try {
        for (int n; (n = in.read(b, 0, sizeof(b))) > 0;)
            out.insert(out.end(), b, b + n);
    } catch (const EOFException&) {
    }
    return out;
}

// A writer and a reader joined through a trickling pipe: each flush's bytes are handed to the
// reader, which must decode the whole message from them alone.
struct Pipe {
    // Declaration order matters: writer points to wire, reader to source and data to reader, so
    // each target is built before its user and destroyed after it. For the same reason a copied
    // Pipe would still point into the old one.
    RecordingOutputStream wire;
    DeflaterOutputStream writer;
    FragmentingInputStream source{{}, 3};
    InflaterInputStream reader{&source};
    DataInputStream data{&reader};
    // Count of wire bytes already handed to the reader. If one flush brings wire to 100 bytes, the
    // next one hands over those from offset 100 on.
    std::size_t sent = 0;

    explicit Pipe(int size) : writer(&wire, size) {}

    Bytes flushed()
    {
        // The flush must come before the copy, since until then part of the message may still be
        // inside zlib and missing from wire.
        writer.flush();
        Bytes fresh(wire.bytes.begin() + static_cast<long>(sent), wire.bytes.end());
        sent = wire.bytes.size();
        source.append(fresh);
        return fresh;
    }
};

TEST(CompressedStreams, EachFlushDecodesOnItsOwnAndEndsWithTheSyncMarker)
{
    // The buffer sizes make a flush fit into one buffer in some rounds and spread over many in
    // others.
    for (int size : {4096, 64, 32768}) {
        Pipe pipe(size);
        for (unsigned i = 0; i < 12; ++i) {
            // Messages 0, 3, 6 and 9 are random, the rest text. Message 3, for example, has 5000 +
            // 3 * 700 = 7100 bytes. One writer and one reader serve all twelve, so later messages
            // may refer back to earlier ones; what a flush must not depend on is bytes that come
            // after it.
            const Bytes message = (i % 3 == 0) ? randomBytes(5000 + i * 700, i) : textBytes(100 + i * 900, i);
            pipe.writer.write(message.data(), 0, static_cast<int>(message.size()));
            const Bytes sent = pipe.flushed();
            EXPECT_TRUE(endsWith(sent, kSyncMarker)) << size << " message " << i;
            Bytes got(message.size());
            // Asks for exactly the message's length. Had the flush held anything back, the source
            // would run dry here and readFully() would raise instead of returning.
            pipe.data.readFully(got.data(), 0, static_cast<int>(got.size()));
            EXPECT_EQ(got, message) << size << " message " << i;
        }
    }
}

TEST(CompressedStreams, FlushWithASmallBufferLeavesNothingPending)
{
    // Incompressible data keeps a large block inside zlib until the flush; with a 64-byte buffer
    // the flush takes many calls.
    RecordingOutputStream wire;
    // About 40000 bytes of output through a 64-byte buffer take at least 625 rounds. A flush that
    // stopped after the first full buffer would lose the rest and the marker.
    DeflaterOutputStream writer(&wire, 64);
    const Bytes message = randomBytes(40000, 7);
    writer.write(message.data(), 0, static_cast<int>(message.size()));
    writer.flush();
    EXPECT_TRUE(endsWith(wire.bytes, kSyncMarker));
    EXPECT_EQ(inflateAll(wire.bytes), message);
    // However many buffers were written, the sink itself is to be flushed once.
    EXPECT_EQ(wire.flushes, 1);
}

TEST(CompressedStreams, FlushEndsWhateverTheBufferSize)
{
    // zlib wants more than six bytes of room for a flush marker; with less, each call ended in a
    // new marker and the flush never ended. The stream's buffer is never that small.
    for (int size : {1, 2, 5, 6, 7, 8}) {
        RecordingOutputStream wire;
        DeflaterOutputStream writer(&wire, size);
        const Bytes message = textBytes(3000, 8);
        writer.write(message.data(), 0, static_cast<int>(message.size()));
        writer.flush();
        EXPECT_TRUE(endsWith(wire.bytes, kSyncMarker)) << size;
        EXPECT_EQ(inflateAll(wire.bytes), message) << size;
    }
}

TEST(CompressedStreams, SecondFlushSendsNothing)
{
    RecordingOutputStream wire;
    DeflaterOutputStream writer(&wire);
    writer.write(0x41);
    writer.flush();
    const std::size_t size = wire.bytes.size();
    // With no new input there is nothing to compress and no second marker to send, but the call is
    // still passed on to the sink, hence two flushes there.
    writer.flush();
    EXPECT_EQ(wire.bytes.size(), size);
    EXPECT_EQ(wire.flushes, 2);
}

TEST(CompressedStreams, ConcatenatedStreamsReadAsOne)
{
    RecordingOutputStream wire;
    const Bytes first = textBytes(3000, 1);
    const Bytes second = textBytes(2000, 2);
    // Each round leaves a complete zlib stream, with header and checksum, behind the previous one.
    // The reader has to start afresh at the second header without reporting an end in between,
    // since inflateAll() stops at the first read that gives nothing.
    for (const Bytes* part : {&first, &second}) {
        DeflaterOutputStream writer(&wire);
        writer.write(part->data(), 0, static_cast<int>(part->size()));
        writer.finish();
        // A repeated finish() must add nothing: stray bytes here would stand where the reader
        // expects the next header.
        writer.finish();
    }
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(inflateAll(wire.bytes), both);
}

TEST(CompressedStreams, ReadReturnsWhatHasArrivedWithoutWaitingForMore)
{
    RecordingOutputStream wire;
    DeflaterOutputStream writer(&wire);
    const Bytes ten = countingBytes(10);
    writer.write(ten.data(), 0, 10);
    writer.flush();
    // The source holds this flush and then ends: reading on would raise "Unexpected end".
    FragmentingInputStream source(wire.bytes, 2);
    InflaterInputStream in(&source);
    unsigned char b[100];
    // The request is for 100 bytes, but a short read is right once the ten that were flushed are
    // decoded.
    EXPECT_EQ(in.read(b, 0, 100), 10);
    EXPECT_EQ(Bytes(b, b + 10), ten);
    EXPECT_EQ(messageOf([&] { in.read(b, 0, 100); }), "Unexpected end of ZLIB input stream");
}

TEST(CompressedStreams, ReadsOfEverySizeAroundTheBufferGiveTheSameBytesAndStopAtWhatHasArrived)
{
    // Reads below, at and above the 64-byte buffer, some starting inside a buffer already
    // decoded; the one past the first flush's end returns what that flush held and no more.
    RecordingOutputStream wire;
    DeflaterOutputStream writer(&wire);
    const Bytes first = textBytes(9000, 3);
    const Bytes second = randomBytes(5000, 4);
    writer.write(first.data(), 0, static_cast<int>(first.size()));
    writer.flush();
    // Copied before the second message is written, because wire keeps growing and the first flush
    // must be fed to the reader alone.
    const Bytes firstFlush = wire.bytes;
    writer.write(second.data(), 0, static_cast<int>(second.size()));
    writer.flush();
    const Bytes secondFlush(wire.bytes.begin() + static_cast<long>(firstFlush.size()), wire.bytes.end());

    FragmentingInputStream source(firstFlush, 5);
    source.setAvailable(FragmentingInputStream::Available::Everything);
    InflaterInputStream in(&source, 64);
    Bytes got;
    Bytes b(20000);
    // If these reads come back full they take 10 + 64 + 3 + 65 + 1000 + 7 + 128 + 5000 = 6277
    // bytes.
    for (int size : {10, 64, 3, 65, 1000, 7, 128, 5000})
        got.insert(got.end(), b.begin(), b.begin() + in.read(b.data(), 0, size));
    // Measured from what really came: after 6277 of 9000 bytes, 2723 are left, and the oversized
    // request below must return just those without raising.
    const int rest = static_cast<int>(first.size() - got.size());
    EXPECT_EQ(in.read(b.data(), 0, 20000), rest);
    got.insert(got.end(), b.begin(), b.begin() + rest);
    EXPECT_EQ(got, first);

    // The same inflater goes on with the new bytes, so having reached the end of the first flush
    // must not have closed it.
    source.append(secondFlush);
    got.clear();
    // 100 + 63 + 4837 = 5000, the whole second message, so no read reaches beyond it.
    for (int size : {100, 63, 4837})
        got.insert(got.end(), b.begin(), b.begin() + in.read(b.data(), 0, size));
    EXPECT_EQ(got, second);
}

TEST(CompressedStreams, SkipAndAvailable)
{
    RecordingOutputStream wire;
    DeflaterOutputStream writer(&wire);
    const Bytes message = textBytes(10000, 3);
    writer.write(message.data(), 0, static_cast<int>(message.size()));
    writer.flush();
    ByteArrayInputStream source(wire.bytes.data(), static_cast<int>(wire.bytes.size()));
    InflaterInputStream in(&source, 1024);
    EXPECT_GT(in.available(), 0);
    EXPECT_EQ(in.skip(9000), 9000);
    // Positions add up to the message's 10000 bytes: 9000 skipped, one read here, 999 read below.
    EXPECT_EQ(in.read(), message[9000]);
    unsigned char b[1000];
    // A request for no bytes answers 0 and must not move the position, or the comparison below
    // would be shifted.
    EXPECT_EQ(in.read(b, 0, 0), 0);
    DataInputStream(&in).readFully(b, 0, 999);
    EXPECT_EQ(Bytes(b, b + 999), Bytes(message.begin() + 9001, message.end()));
}

TEST(CompressedStreams, LevelChangeInTheMiddleKeepsTheData)
{
    RecordingOutputStream wire;
    // The test keeps the pointer so that it can change settings on the deflater while the writer
    // is using it.
    auto* deflater = new Deflater();
    DeflaterOutputStream writer(&wire, deflater, 512);
    const Bytes first = textBytes(60000, 4);
    const Bytes second = randomBytes(60000, 5);
    writer.write(first.data(), 0, static_cast<int>(first.size()));
    // Input from the first message may still be waiting inside zlib, which can compress it under
    // the old settings at the switch. Output produced at that moment must reach the wire in its
    // place.
    deflater->setLevel(1);
    deflater->setStrategy(1);
    writer.write(second.data(), 0, static_cast<int>(second.size()));
    writer.flush();
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(inflateAll(wire.bytes), both);
}

TEST(CompressedStreams, BadCompressedInput)
{
    // A stream whose header asks for a preset dictionary.
    RecordingOutputStream withDictionary;
    {
        auto* deflater = new Deflater();
        const unsigned char dictionary[] = "dictionary";
        // Offset 0, 10 letters, array length 11 with the terminating zero. It is set before the
        // first write because zlib records the dictionary in the stream's header.
        deflater->setDictionary(dictionary, 0, 10, 11);
        DeflaterOutputStream writer(&withDictionary, deflater);
        writer.write(dictionary, 0, 10);
        writer.flush();
    }
    // 0x789C is a valid header, being 31 * 996. The low three bits of the following 0xFF then
    // announce a final block of type 3, which deflate does not define.
    Bytes garbage = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    // A zlib header read as a 16-bit number must divide by 31; 0x1234 is 4660, which leaves 10.
    Bytes badHeader = {0x12, 0x34, 0x56};
    RecordingOutputStream truncated;
    {
        DeflaterOutputStream writer(&truncated);
        const Bytes message = randomBytes(3000, 9);
        writer.write(message.data(), 0, 3000);
        writer.flush();
        // Half the stream still decodes for a while, so reads may succeed before the failure. That
        // is why the cases below read in a loop.
        truncated.bytes.resize(truncated.bytes.size() / 2);
    }
    struct Case {
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {withDictionary.bytes, "Invalid ZLIB data format"},
        {garbage, "Inflater::inflate () Z_DATA_ERROR [invalid block type]"},
        {badHeader, "Inflater::inflate () Z_DATA_ERROR [incorrect header check]"},
        {truncated.bytes, "Unexpected end of ZLIB input stream"},
        {{}, "Unexpected end of ZLIB input stream"},
    };
    for (const Case& c : cases) {
        FragmentingInputStream source(c.bytes, 5);
        InflaterInputStream in(&source);
        unsigned char b[4096];
        // Handlers are tried in order, so the narrower DataFormatException has to stand before
        // Exception to be told apart from it. A loop that ends quietly counts as a failure too.
        try {
            while (in.read(b, 0, sizeof(b)) > 0) {
            }
            ADD_FAILURE() << c.message;
        } catch (const DataFormatException&) {
            ADD_FAILURE() << "a data format failure must leave the read as a plain Exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.getMessage(), c.message);
        }
    }
}

TEST(CompressedStreams, SourceThatMakesNoProgressEndsTheRead)
{
    StalledInputStream stalled;
    InflaterInputStream in(&stalled);
    unsigned char b[16];
    EXPECT_EQ(messageOf([&] { in.read(b, 0, 16); }), "Unexpected end of ZLIB input stream");
    // One fruitless call is enough to give up; a reader that kept asking would spin forever on
    // such a source.
    EXPECT_EQ(stalled.calls, 1);
}

TEST(CompressedStreams, WriteAfterFinishAndOwnership)
{
    RecordingOutputStream wire;
    {
        DeflaterOutputStream writer(&wire);
        writer.write(1);
        writer.finish();
        EXPECT_EQ(messageOf([&] { writer.write(2); }), "DeflaterOutputStream::write () write beyond end of stream");
        writer.close();
        EXPECT_EQ(wire.closes, 1);
    }
    // Leaving the scope destroys the writer, which must not close the sink a second time after
    // close().
    EXPECT_EQ(wire.closes, 1);
    // The refused write(2) must leave no trace in the compressed data.
    EXPECT_EQ(inflateAll(wire.bytes), (Bytes{1}));
}

TEST(Deflater, ArgumentChecks)
{
    Deflater deflater;
    unsigned char b[4] = {};
    // Levels run from -1 to 9, so 10 and -2 are the nearest values outside. messageOf() gives
    // "<nothing raised>" for a call that succeeds.
    EXPECT_EQ(messageOf([&] { deflater.setLevel(10); }), "invalid compression level");
    EXPECT_EQ(messageOf([&] { deflater.setLevel(-2); }), "invalid compression level");
    EXPECT_EQ(messageOf([&] { deflater.setLevel(-1); }), "<nothing raised>");
    EXPECT_EQ(messageOf([&] { deflater.setStrategy(3); }), "Deflater::setStrategy ()");
    EXPECT_EQ(messageOf([&] { deflater.setInput(nullptr, 0, 1); }), "Deflater::setInput ()");
    EXPECT_EQ(messageOf([&] { deflater.setInput(b, -1, 1); }), "Deflater::setInput ()");
    // Offset 2 plus length 3 is 5, one more than the stated array length of 4.
    EXPECT_EQ(messageOf([&] { deflater.setDictionary(b, 2, 3, 4); }), "Deflater::setDictionary ()");
    EXPECT_EQ(messageOf([&] { deflater.deflate(nullptr, 0, 4); }), "Deflater::deflate ()");
    EXPECT_EQ(messageOf([&] { deflater.deflate(b, 0, -1); }), "Deflater::deflate ()");
    EXPECT_THROW(Deflater(12), IllegalArgumentException);
    // end() may be repeated, but calls that need the zlib state are refused afterwards, with the
    // method's name in the message.
    deflater.end();
    deflater.end();
    EXPECT_EQ(messageOf([&] { deflater.getTotalIn(); }), "Deflater::getTotalIn ()");
    EXPECT_EQ(messageOf([&] { deflater.reset(); }), "Deflater::reset ()");
    EXPECT_EQ(messageOf([&] { deflater.deflate(b, 0, 4); }), "Deflater::deflate ()");
}

TEST(Inflater, ArgumentChecksAndTotals)
{
    Inflater inflater;
    unsigned char b[4] = {};
    EXPECT_EQ(messageOf([&] { inflater.setInput(nullptr, 0, 1, 1); }), "Inflater::setInput ()");
    EXPECT_EQ(messageOf([&] { inflater.setInput(b, 2, 3, 4); }), "Inflater::setInput ()");
    EXPECT_EQ(messageOf([&] { inflater.setDictionary(b, -1, 1, 4); }), "Inflater::setDictionary ()");
    EXPECT_EQ(messageOf([&] { inflater.inflate(nullptr, 0, 4); }), "Inflater::inflate ()");
    EXPECT_EQ(messageOf([&] { inflater.inflate(b, -1, 4); }), "Inflater::inflate ()");
    // The refused calls above must not have left any input behind.
    EXPECT_TRUE(inflater.needsInput());

    Deflater deflater;
    const Bytes message = textBytes(500, 6);
    deflater.setInput(message.data(), 0, 500);
    // Called before deflate() so that one call can write the complete stream, for which 1000 bytes
    // are ample with 500 of input.
    deflater.finish();
    unsigned char compressed[1000];
    const int n = deflater.deflate(compressed, 0, sizeof(compressed));
    EXPECT_TRUE(deflater.finished());
    EXPECT_EQ(deflater.getTotalIn(), 500);
    EXPECT_EQ(deflater.getTotalOut(), n);

    inflater.setInput(compressed, 0, n, n);
    unsigned char out[600];
    EXPECT_EQ(inflater.inflate(out, 0, sizeof(out)), 500);
    EXPECT_TRUE(inflater.finished());
    // Both sides compute the checksum over the uncompressed bytes, so equal data means equal
    // values.
    EXPECT_EQ(inflater.getAdler(), deflater.getAdler());
    EXPECT_EQ(inflater.getTotalIn(), n);
    // reset() readies the object for another stream, while end() below gives it up for good.
    inflater.reset();
    EXPECT_FALSE(inflater.finished());
    EXPECT_EQ(inflater.getRemaining(), 0);
    inflater.end();
    EXPECT_EQ(messageOf([&] { inflater.twiddle(); }), "Inflater::twiddle ()");
}

} // namespace
