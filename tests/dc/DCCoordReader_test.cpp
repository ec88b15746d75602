/*
 * Feeds hand-written codes to DCCoordReader and compares the decoded points, sizes and rectangles.
 * Codes may refer to earlier values, so results depend on the order of reads and on the two
 * _CoordContext histories, one for points and one for sizes. The reading end is trees.b; trees.a
 * writes the integers of the long form. The last test needs no channel and checks the history
 * alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cs/component/CS_Exception.h"
#include "dc/requests/DCCoordReader.h"
#include "tests/support/Failures.h"
#include "tests/support/TwoTrees.h"

// These two operators stay outside the unnamed namespace: GoogleTest's templates find them by
// argument-dependent lookup, which searches the namespace of _qvg_Point.
static bool operator==(_qvg_Point a, _qvg_Point b) { return a.x == b.x && a.y == b.y; }
static std::ostream& operator<<(std::ostream& out, _qvg_Point p) { return out << "(" << p.x << ", " << p.y << ")"; }

namespace {

// The host's bytes reach the reading channel a few at a time.
class CoordReaderTest : public ::testing::TestWithParam<int> {
protected:
    CoordReaderTest() : trees(CS_Version(4, 0, 3, 0), GetParam()) {}

    MemoryChannel& channel() { return *trees.b.channel; }
    void deliver(std::vector<unsigned char> const& wire) { channel().deliver(wire); }

    _qvg_Point point()
    {
        // No test expects 12345, so a read that leaves x or y untouched shows up in the
        // comparison.
        long x = 12345;
        long y = 12345;
        DCCoordReader::readPoint(&channel(), &x, &y, &points);
        return _qvg_Point{static_cast<int>(x), static_cast<int>(y)};
    }

    TwoTrees trees;
    // GoogleTest builds the fixture anew for each test, so both histories start fresh.
    _CoordContext points;
    _CoordContext sizes;
};

// Chunks of 1 split every code longer than a byte, chunks of 3 split the four-byte codes, and 4096
// lets a code arrive whole.
INSTANTIATE_TEST_SUITE_P(Chunks, CoordReaderTest, ::testing::Values(1, 3, 4096));


TEST_P(CoordReaderTest, CodesDecodeAgainstARecentValueOfTenTen)
{
    // pushes tells whether reading the code adds its value to the history. In the two-byte form
    // each coordinate is seven bits with 64 added: 0x2040 holds 64 and 64, which gives (0, 0), and
    // 0x3FFF holds 127 and 127, which gives (63, 63).
    struct Case {
        std::vector<unsigned char> code;
        _qvg_Point expected;
        bool pushes;
    } const cases[] = {
        {bytes({0x20, 0x40}), {0, 0}, true},
        {bytes({0x00, 0x00}), {-64, -64}, true},
        {bytes({0x3F, 0xFF}), {63, 63}, true},
        {bytes({0x51, 0x91, 0xFD}), {100, -3}, true},
        {bytes({0x68, 0xFA, 0x18, 0x30}), {1000, -2000}, true},
        {bytes({0x82, 0x0F}), {11, 9}, true},     // recent 0 plus step (1, -1) of table 0
        {bytes({0xA3, 0xFF}), {522, 10}, true},   // recent 0 plus horizontal step 512
        {bytes({0xC3, 0xFF}), {10, 522}, true},   // recent 0 plus vertical step 512
        {bytes({0xC0, 0x00}), {10, -502}, true},  // vertical step -512
        {bytes({0xE0}), {10, 10}, false},
    };
    for (Case const& c : cases) {
        points.reset();
        points.push({10, 10});
        // A push moves the cursor, so comparing it before and after the read shows whether the
        // code was recorded.
        const int cursor = points.cursor;
        deliver(c.code);
        EXPECT_EQ(point(), c.expected) << int(c.code[0]);
        EXPECT_EQ(points.cursor != cursor, c.pushes) << int(c.code[0]);
        EXPECT_EQ(channel().available(), 0) << "the whole code is consumed";
    }
}

TEST_P(CoordReaderTest, FreshHistoryAnswersEveryReferenceWithZero)
{
    // The low bits carry the index into the history: 0xEF is 0xE0 plus 15, and 0x9C is 0x80 plus 7
    // shifted left by two.
    deliver(bytes({0xE0, 0xEF, 0x80, 0x00, 0x9C, 0x00}));
    EXPECT_EQ(point(), (_qvg_Point{0, 0}));
    EXPECT_EQ(point(), (_qvg_Point{0, 0}));        // recent 15
    EXPECT_EQ(point(), (_qvg_Point{-16, -16}));    // recent 0 plus step (-16, -16)
    EXPECT_EQ(point(), (_qvg_Point{-16, -16}));    // recent 7 (still zero) plus the same step
}

TEST_P(CoordReaderTest, StepsAndRepeatsFollowTheHistory)
{
    // A stepped point is pushed as the absolute point; repeats do not push, so two repeats of
    // recent 1 give the same value twice.
    deliver(bytes({0x51, 0x91, 0xFD, 0x82, 0x0F, 0x82, 0x0F, 0xE1, 0xE1, 0xE0}));
    EXPECT_EQ(point(), (_qvg_Point{100, -3}));
    EXPECT_EQ(point(), (_qvg_Point{101, -4}));
    EXPECT_EQ(point(), (_qvg_Point{102, -5}));
    EXPECT_EQ(point(), (_qvg_Point{101, -4}));
    // Had the first repeat been pushed, recent 1 would now be (102, -5) instead.
    EXPECT_EQ(point(), (_qvg_Point{101, -4}));
    EXPECT_EQ(point(), (_qvg_Point{102, -5}));
}

TEST_P(CoordReaderTest, LongFormCarriesAnyValueAndPushesIt)
{
    channel().deliver(bytes({0x70}));
    trees.a.channel->writeInt(-70000);
    trees.a.channel->writeInt(3);
    // The integers have to be flushed before the next code is delivered, or the reader would not
    // get the bytes in the order of the code.
    trees.a.channel->flush();
    deliver(bytes({0xE0}));
    EXPECT_EQ(point(), (_qvg_Point{-70000, 3}));
    EXPECT_EQ(point(), (_qvg_Point{-70000, 3}));
}

TEST_P(CoordReaderTest, RectIsAPointFromThePointHistoryAndASizeFromTheSizeHistory)
{
    // Point (100, 200), size 5 x 7; then a repeat of each history's recent 0.
    deliver(bytes({0x51, 0x92, 0xC8, 0x22, 0xC7, 0xE0, 0xE0}));
    long l, t, r, b;
    // readRect returns right and bottom, here 100 + 5 and 200 + 7, while readRectInternal below
    // returns width and height. With one shared history the repeated point would come out as (5,
    // 7).
    DCCoordReader::readRect(&channel(), &l, &t, &r, &b, &points, &sizes);
    EXPECT_EQ((std::vector<long>{l, t, r, b}), (std::vector<long>{100, 200, 105, 207}));
    long w, h;
    DCCoordReader::readRectInternal(&channel(), &l, &t, &w, &h, &points, &sizes);
    EXPECT_EQ((std::vector<long>{l, t, w, h}), (std::vector<long>{100, 200, 5, 7}));
}

TEST_P(CoordReaderTest, CompactSizesAreUnsignedAndLongFormSizesSigned)
{
    deliver(bytes({0x1F, 0xC0, 0x70}));  // (-1, 0) in the two-byte form, then the long form
    trees.a.channel->writeInt(-5);
    trees.a.channel->writeInt(7);
    trees.a.channel->flush();
    long w, h;
    DCCoordReader::readSizeInternal(&w, &h, &channel(), &sizes);
    // The width field of 0x1FC0 is 63, less 64 is -1, and as an unsigned 32-bit value that is
    // 0xFFFFFFFF. The comparison needs a long of more than 32 bits.
    EXPECT_EQ(w, 0xFFFFFFFFL);
    EXPECT_EQ(h, 0);
    DCCoordReader::readSizeInternal(&w, &h, &channel(), &sizes);
    EXPECT_EQ(w, -5);
    EXPECT_EQ(h, 7);
}

TEST_P(CoordReaderTest, ChannelEndingInsideACodeFailsInTheChannelsRead)
{
    // 0x68 opens a four-byte code, of which only two bytes arrive.
    deliver(bytes({0x68, 0xFA}));
    EXPECT_EQ(failureCode([&] { point(); }), 11018);
    long l = 1, t = 2, r = 3, b = 4;
    // Without a channel both readers leave their outputs alone, so the values 1 to 4 must survive.
    DCCoordReader::readRect(nullptr, &l, &t, &r, &b, &points, &sizes);
    DCCoordReader::readPoint(nullptr, &l, &t, &points);
    EXPECT_EQ((std::vector<long>{l, t, r, b}), (std::vector<long>{1, 2, 3, 4}));
}

TEST(CoordContext, PushesPastTheBottomKeepTheSixteenNewestInOrder)
{
    _CoordContext history;
    for (int i = 1; i <= 48; ++i)
        history.push({i, -i});
    // Pushes move the cursor down, and after 48 of them it stands at 0. The 49th wraps it to 48,
    // and the fifteen values before it must still follow: recent(0) is 49 and recent(15) is 34.
    EXPECT_EQ(history.cursor, 0);
    history.push({49, -49});
    EXPECT_EQ(history.cursor, 48);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(history.recent(static_cast<unsigned int>(k)), (_qvg_Point{49 - k, k - 49})) << k;
    // These 151 pushes wrap the cursor three more times, at 98, 147 and 196, so the last wrap lies
    // within the sixteen values checked.
    for (int i = 50; i <= 200; ++i)
        history.push({i, 0});
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(history.recent(static_cast<unsigned int>(k)).x, 200 - k) << k;
}

} // namespace
