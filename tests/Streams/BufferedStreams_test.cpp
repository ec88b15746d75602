/*
 * Pins down how the buffered streams move bytes between a caller and an underlying stream. Input
 * tests read counting bytes, where each value equals its position, so a result shows at once which
 * bytes were delivered. They cover refills, the buffer bypass, short reads, and mark and reset.
 * Output tests write into recording sinks and check when bytes leave, in which pieces, and how
 * many stay buffered. Most use a buffer of 4 bytes so that its limits are reached quickly.
 */
#include "Streams/BufferedInputStream.h"
#include "Streams/BufferedOutputStream.h"
#include "Streams/ByteArrayInputStream.h"
#include "Streams/IOException.h"
#include "tests/Streams/support/RecordingOutputStream.h"
#include "tests/Streams/support/StreamTestHelpers.h"
#include "tests/support/FragmentingInputStream.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The end is reported in two ways: a block read first returns the 3 bytes there are and then -1,
// while a single-byte read fails with a message instead of returning a value.
TEST(BufferedInputStream, EndOfDataForBlockAndByteReads)
{
    auto bytes = countingBytes(3);
    ByteArrayInputStream source(bytes.data(), 3);
    BufferedInputStream in(&source);
    unsigned char b[10] = {};
    EXPECT_EQ(in.read(b, 0, 10), 3);
    EXPECT_EQ(in.read(b, 0, 10), -1);
    EXPECT_EQ(messageOf([&] { in.read(); }), "End of File");
}

// The first fill takes bytes 0 to 3 and three are handed out. The second read uses the leftover 3,
// fills again with 4 to 7, and returns 3, 4, 5. Eight of ten bytes have then left the source, so 2
// remain available.
TEST(BufferedInputStream, SecondReadTakesTheRestOfOneFillAndTheNextFill)
{
    auto bytes = countingBytes(10);
    ByteArrayInputStream source(bytes.data(), 10);
    BufferedInputStream in(&source, 4);
    unsigned char b[3] = {};
    EXPECT_EQ(in.read(b, 0, 3), 3);
    EXPECT_EQ(in.read(b, 0, 3), 3);
    EXPECT_EQ((std::vector<unsigned char>(b, b + 3)), (std::vector<unsigned char>{3, 4, 5}));
    EXPECT_EQ(source.available(), 2);
}

// A request of 8 against an empty buffer of 4 goes to the source as a single read of 8, without
// being cut into fills of the buffer's size.
TEST(BufferedInputStream, LargeRequestBypassesTheBuffer)
{
    FragmentingInputStream source(countingBytes(10), 10);
    BufferedInputStream in(&source, 4);
    unsigned char b[8] = {};
    EXPECT_EQ(in.read(b, 0, 8), 8);
    EXPECT_EQ(source.blockReads(), 1);
    EXPECT_EQ(source.largestRequest(), 8);
    EXPECT_EQ((std::vector<unsigned char>(b, b + 8)), countingBytes(8));
}

TEST(BufferedInputStream, ReadDoesNotWaitForMoreOnceItHasBytes)
{
    // The source has 5 bytes now and nothing pending: a request for 64 must return those 5
    // instead of blocking on the source for the rest.
    FragmentingInputStream source(countingBytes(5), 5);
    source.setAvailable(FragmentingInputStream::Available::Nothing);
    BufferedInputStream in(&source, 16);
    unsigned char b[64] = {};
    EXPECT_EQ(in.read(b, 0, 1), 1);
    // The first read has already pulled all 5 bytes into the buffer. An unchanged count afterwards
    // proves that the remaining 4 came from there alone.
    const int reads = source.blockReads();
    EXPECT_EQ(in.read(b, 0, 64), 4);
    EXPECT_EQ(source.blockReads(), reads);
}

// The limit of 10 is larger than the buffer of 4, so the buffer must grow to keep all marked bytes
// for the replay. Reading an 11th byte goes past the limit and gives up the mark, after which
// reset() fails.
TEST(BufferedInputStream, MarkGrowsTheBufferUpToItsLimit)
{
    auto bytes = countingBytes(30);
    ByteArrayInputStream source(bytes.data(), 30);
    BufferedInputStream in(&source, 4);
    in.mark(10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(in.read(), i);
    in.reset();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(in.read(), i);
    EXPECT_EQ(in.read(), 10);
    EXPECT_EQ(messageOf([&] { in.reset(); }), "Resetting to invalid mark");
}

// The mark is set at byte 2 of a full buffer holding 0 to 3. Reading byte 4 needs a refill that
// must keep 2 and 3, or the replay would start wrong. The replay then reads 5 bytes, more than the
// limit of 3, so the second reset() fails.
TEST(BufferedInputStream, MarkAfterTheStartKeepsTheMarkedBytes)
{
    auto bytes = countingBytes(20);
    ByteArrayInputStream source(bytes.data(), 20);
    BufferedInputStream in(&source, 4);
    EXPECT_EQ(in.read(), 0);
    EXPECT_EQ(in.read(), 1);
    in.mark(3);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(in.read(), i);
    in.reset();
    for (int i = 2; i < 7; ++i)
        EXPECT_EQ(in.read(), i);
    EXPECT_EQ(messageOf([&] { in.reset(); }), "Resetting to invalid mark");
}

TEST(BufferedInputStream, ResetWithoutMark)
{
    auto bytes = countingBytes(2);
    ByteArrayInputStream source(bytes.data(), 2);
    BufferedInputStream in(&source);
    EXPECT_TRUE(in.markSupported());
    EXPECT_EQ(messageOf([&] { in.reset(); }), "Resetting to invalid mark");
}

// After one read, 3 bytes are buffered and 16 are still in the source, which makes 19. Skipping 2
// leaves one buffered byte, so the skip of 10 has to cross into the source; 1 + 2 + 10 bytes are
// then consumed and the next is 13. A negative skip moves nothing.
TEST(BufferedInputStream, SkipAndAvailableCountBufferedAndUnderlyingBytes)
{
    auto bytes = countingBytes(20);
    ByteArrayInputStream source(bytes.data(), 20);
    BufferedInputStream in(&source, 4);
    EXPECT_EQ(in.read(), 0);
    EXPECT_EQ(in.available(), 19);
    EXPECT_EQ(in.skip(2), 2);
    EXPECT_EQ(in.skip(-1), 0);
    EXPECT_EQ(in.skip(10), 10);
    EXPECT_EQ(in.read(), 13);
}

// The source gives at most 3 bytes at a time, so a read may return fewer than the 7 asked for. The
// loop appends only the n bytes received and ends on -1.
TEST(BufferedInputStream, TrickledSourceReadsWhole)
{
    FragmentingInputStream source(countingBytes(200), 3);
    BufferedInputStream in(&source, 16);
    std::vector<unsigned char> got;
    unsigned char b[7];
    for (int n; (n = in.read(b, 0, 7)) > 0;)
        got.insert(got.end(), b, b + n);
    EXPECT_EQ(got, countingBytes(200));
}

// Filling the buffer exactly sends nothing. The fifth byte finds no room, so the four held bytes
// leave as one block and the fifth stays behind.
TEST(BufferedOutputStream, HoldsBytesUntilTheBufferOverflows)
{
    RecordingOutputStream sink;
    BufferedOutputStream out(&sink, 4);
    const unsigned char bytes[] = {1, 2, 3};
    out.write(bytes, 0, 3);
    out.write(4);
    EXPECT_TRUE(sink.writes.empty());
    out.write(5);
    EXPECT_EQ(sink.bytes, (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_EQ(sink.writes, (std::vector<int>{4}));
}

// Records each gathered write of two pieces as their two lengths before writing it as block
// writes.
class GatheringOutputStream : public RecordingOutputStream {
public:
    // Only writes of exactly two pieces are noted. The call to the base class still records the
    // bytes, which the tests compare with what was written.
    void writeGathered(const GatherPiece* pieces, int count) override
    {
        if (count == 2)
            gathered.emplace_back(pieces[0].length, pieces[1].length);
        RecordingOutputStream::writeGathered(pieces, count);
    }
    std::vector<std::pair<int, int>> gathered;
};

// A block that does not fit in the room left leaves at once with the buffered bytes, as one
// gathered write (one send on a socket); nothing that left at once before is held now.
TEST(BufferedOutputStream, BlockWritesThatDoNotFitLeaveWithTheBufferInOneGatheredWrite)
{
    using Gathered = std::vector<std::pair<int, int>>;
    // The steps run in order on one stream, so each starts with what the previous one left in the
    // buffer, and the list of gathered writes keeps growing.
    struct Step {
        char const* what;
        int n;
        Gathered gathered;  // every gathered write so far: (buffered, block)
        int held;           // bytes still buffered afterwards
    } const steps[] = {
        {"fits", 2, {}, 2},
        {"exactly fills: stays buffered", 2, {}, 4},
        {"does not fit a full buffer", 1, {{4, 1}}, 0},
        {"fits an empty buffer", 3, {{4, 1}}, 3},
        {"larger than the room left, smaller than the buffer", 3, {{4, 1}, {3, 3}}, 0},
        {"the buffer size into an empty buffer: straight through", 4, {{4, 1}, {3, 3}, {0, 4}}, 0},
        {"one byte", 1, {{4, 1}, {3, 3}, {0, 4}}, 1},
        {"larger than the buffer", 6, {{4, 1}, {3, 3}, {0, 4}, {1, 6}}, 0},
        {"nothing", 0, {{4, 1}, {3, 3}, {0, 4}, {1, 6}}, 0},
    };
    GatheringOutputStream sink;
    BufferedOutputStream out(&sink, 4);
    const auto bytes = countingBytes(40);
    int written = 0;
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        // Example: with 3 bytes held and room for 1, a block of 3 leaves as the pair (3, 3) and
        // nothing is held. A block of 4 into an empty buffer is still sent as a pair, with 0 as
        // the buffered length.
        out.write(bytes.data(), written, step.n);
        written += step.n;
        EXPECT_EQ(sink.gathered, step.gathered);
        // Every byte is either in the sink or still held: after the third step 5 bytes are
        // written, 0 are held and 5 have arrived.
        EXPECT_EQ(static_cast<int>(sink.bytes.size()), written - step.held);
    }
    out.flush();
    // Compares contents as well as the count, so bytes sent out of order or twice are caught after
    // the final flush.
    EXPECT_EQ(sink.bytes, std::vector<unsigned char>(bytes.begin(), bytes.begin() + written));
}

// Records each gathered write as the lengths of its pieces before writing it as block writes.
class PieceRecordingOutputStream : public RecordingOutputStream {
public:
    void writeGathered(const GatherPiece* pieces, int count) override
    {
        std::vector<int> lengths;
        for (int i = 0; i < count; ++i)
            lengths.push_back(pieces[i].length);
        gathered.push_back(lengths);
        RecordingOutputStream::writeGathered(pieces, count);
    }
    std::vector<std::vector<int>> gathered;
};

// Gathered pieces count as one block of their total length: buffered when that fits the room
// left and is smaller than the buffer, otherwise sent at once behind the buffered bytes, all in
// one gathered write.
TEST(BufferedOutputStream, GatheredPiecesAreBufferedOrLeaveWithTheBufferInOneGatheredWrite)
{
    using Gathered = std::vector<std::vector<int>>;
    // As above, the steps share one stream. The first length of each recorded write is that of the
    // buffered bytes, even when it is 0, and empty pieces are passed on too: {3, 9, 0, 1} behind 2
    // held bytes gives {2, 3, 9, 0, 1}.
    struct Step {
        char const* what;
        std::vector<int> pieces;
        Gathered gathered;  // every gathered write so far
        int held;           // bytes still buffered afterwards
    } const steps[] = {
        {"three that fit", {1, 0, 2}, {}, 3},
        {"one more that exactly fills the room", {1}, {}, 4},
        {"together larger than the room left", {2, 1}, {{4, 2, 1}}, 0},
        {"together the buffer size, each smaller", {1, 1, 1, 1}, {{4, 2, 1}, {0, 1, 1, 1, 1}}, 0},
        {"a few bytes", {2}, {{4, 2, 1}, {0, 1, 1, 1, 1}}, 2},
        {"many, one of them larger than the buffer", {3, 9, 0, 1}, {{4, 2, 1}, {0, 1, 1, 1, 1}, {2, 3, 9, 0, 1}}, 0},
        {"none", {}, {{4, 2, 1}, {0, 1, 1, 1, 1}, {2, 3, 9, 0, 1}}, 0},
    };
    PieceRecordingOutputStream sink;
    BufferedOutputStream out(&sink, 4);
    const auto bytes = countingBytes(100);
    int written = 0;
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        std::vector<GatherPiece> pieces;
        // The pieces are neighbouring slices of one array, so whatever way they are split, the
        // sink must end up with a prefix of that array.
        for (int length : step.pieces) {
            pieces.push_back({bytes.data() + written, length});
            written += length;
        }
        out.writeGathered(pieces.data(), static_cast<int>(pieces.size()));
        EXPECT_EQ(sink.gathered, step.gathered);
        EXPECT_EQ(static_cast<int>(sink.bytes.size()), written - step.held);
    }
    out.flush();
    EXPECT_EQ(sink.bytes, std::vector<unsigned char>(bytes.begin(), bytes.begin() + written));
}

// flush() passes on a write of length 0 when nothing is buffered, and flushes the sink as well.
// close() closes the sink but drops the two buffered bytes, so a caller that wants them sent must
// call flush() first.
TEST(BufferedOutputStream, FlushWritesEvenAnEmptyBufferAndCloseSendsNothing)
{
    RecordingOutputStream sink;
    BufferedOutputStream out(&sink, 8);
    out.flush();
    EXPECT_EQ(sink.writes, (std::vector<int>{0}));
    EXPECT_EQ(sink.flushes, 1);
    out.write(1);
    out.write(2);
    out.close();
    EXPECT_EQ(sink.bytes.size(), 0u);
    EXPECT_EQ(sink.closes, 1);
}

} // namespace
