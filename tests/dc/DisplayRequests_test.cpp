#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cs/CS_Exception.h"
#include "dc/SessionData.h"
#include "dc/requests/DCRequests.h"
#include "tests/support/TwoTrees.h"

namespace {

// Writes each call as one line.
class RecordingTarget : public DCRequestTarget {
public:
    std::vector<std::string> calls;

    void fillRectangle(unsigned long gc, unsigned long s, long l, long t, long r, long b) override
    {
        log("fillRectangle", gc, s) << l << ' ' << t << ' ' << r << ' ' << b;
        flushLine();
    }
    void fillRectangles(unsigned long gc, unsigned long s, unsigned long n, const DCRect* rects) override
    {
        rectLine("fillRectangles", gc, s, n, rects);
    }
    void DrawRectangle(unsigned long gc, unsigned long s, DCRect r) override { rectLine("DrawRectangle", gc, s, 1, &r); }
    void DrawRectangles(unsigned long gc, unsigned long s, unsigned long n, const DCRect* rects) override
    {
        rectLine("DrawRectangles", gc, s, n, rects);
    }
    void DrawPolyline(unsigned long gc, unsigned long s, unsigned long n, const DCPoint* p) override
    {
        pointLine("DrawPolyline", gc, s, n, p);
    }
    void DrawSegments(unsigned long gc, unsigned long s, unsigned long n, const DCPoint* p) override
    {
        pointLine("DrawSegments", gc, s, n, p);
    }
    void DrawLine(unsigned long gc, unsigned long s, DCPoint from, DCPoint to) override
    {
        const DCPoint p[2] = {from, to};
        pointLine("DrawLine", gc, s, 2, p);
    }
    void setForegroundColor(unsigned long gc, unsigned int color) override
    {
        line << "setForegroundColor " << gc << std::hex << " 0x" << color;
        flushLine();
    }
    void setBackgroundColor(unsigned long gc, unsigned int color) override
    {
        line << "setBackgroundColor " << gc << std::hex << " 0x" << color;
        flushLine();
    }
    void setWindowStackOrder(const unsigned long* ids, int count) override
    {
        line << "setWindowStackOrder " << count;
        for (int i = 0; i < count; ++i)
            line << ' ' << ids[i];
        flushLine();
    }
    void setColors(unsigned long map, unsigned long first, unsigned long count, const unsigned int* colors) override
    {
        line << "setColors " << map << ' ' << first << ' ' << count << std::hex;
        for (unsigned long i = 0; i < count; ++i)
            line << " 0x" << colors[i];
        flushLine();
    }
    void setFontGlyphs(unsigned long count, unsigned long byteCount, const unsigned char* data) override
    {
        line << "setFontGlyphs " << count << ' ' << byteCount << std::hex;
        for (unsigned long i = 0; i < byteCount; ++i)
            line << ' ' << int(data[i]);
        flushLine();
    }

private:
    std::ostringstream& log(const char* name, unsigned long gc, unsigned long s)
    {
        line << name << ' ' << gc << ' ' << s << ' ';
        return line;
    }
    void rectLine(const char* name, unsigned long gc, unsigned long s, unsigned long n, const DCRect* rects)
    {
        log(name, gc, s) << n;
        for (unsigned long i = 0; i < n; ++i)
            line << " [" << rects[i].left << ' ' << rects[i].top << ' ' << rects[i].right << ' ' << rects[i].bottom
                 << ']';
        flushLine();
    }
    void pointLine(const char* name, unsigned long gc, unsigned long s, unsigned long n, const DCPoint* p)
    {
        log(name, gc, s) << n;
        for (unsigned long i = 0; i < n; ++i)
            line << " (" << p[i].x << ' ' << p[i].y << ')';
        flushLine();
    }
    void flushLine()
    {
        calls.push_back(line.str());
        line.str("");
        line.clear();
    }
    std::ostringstream line;
};

// A request's wire form, written by the host side's channel: wire integers, booleans, raw bytes
// and points in the compact code's long form.
struct Wire {
    CS_Channel& out;
    Wire& i(int v) { out.writeInt(v); return *this; }
    Wire& p64(int v) { out.writeInt(v - 64); return *this; }
    Wire& b(unsigned char v) { out.write(v); return *this; }
    Wire& point(int x, int y) { out.write(0x70); out.writeInt(x); out.writeInt(y); return *this; }
    Wire& rect(int l, int t, int w, int h) { point(l, t); return point(w, h); }
};

class DisplayRequestsTest : public ::testing::TestWithParam<int> {
protected:
    DisplayRequestsTest() : trees(CS_Version(4, 0, 3, 0), GetParam()), state(7) {}

    Wire host() { return Wire{*trees.a.channel}; }

    // Sends what was written and runs requests until every byte is read.
    std::vector<std::string> run(std::vector<int> const& ids, bool withModel = true)
    {
        trees.a.channel->flush();
        MemoryChannel& in = *trees.b.channel;
        DCFieldReader fields(&in, state.getPointContext(), state.getSizeContext());
        DCRequestContext context{fields, state, withModel ? &target : nullptr};
        for (int id : ids)
            EXPECT_NE(DCRunRequest(id, context), DCRequestResult::Invalid) << id;
        EXPECT_EQ(in.available(), 0) << "every field is read";
        return target.calls;
    }

    TwoTrees trees;
    SessionData state;
    RecordingTarget target;
};

INSTANTIATE_TEST_SUITE_P(Chunks, DisplayRequestsTest, ::testing::Values(4096, 1, 2, 3));

using Calls = std::vector<std::string>;

TEST_P(DisplayRequestsTest, RunsAndRectanglesFillWithTheCurrentContextAndSurface)
{
    // The lengths travel less 64: the int -60 is a length of 4.
    host().i(5).i(9).point(10, 20).i(-60).point(10, 20).i(-60).rect(1, 2, 3, 4);
    EXPECT_EQ(run({-23, -22, -42, -39, -41}), (Calls{"fillRectangle 5 9 10 20 14 20", "fillRectangle 5 9 10 20 10 24",
                                                    "fillRectangle 5 9 1 2 4 6"}));
}

TEST_P(DisplayRequestsTest, ListsOfRectanglesAndPoints)
{
    host().p64(2).rect(0, 0, 1, 1).rect(5, 5, 2, 2).p64(0).i(1).rect(3, 3, 3, 3);
    host().i(2).point(1, 2).point(3, 4).i(1).point(7, 8).point(1, 1).point(2, 2).rect(0, 0, 4, 4);
    EXPECT_EQ(run({-40, -40, 16, 12, 13, 11, 15}),
              (Calls{"fillRectangles 0 0 2 [0 0 1 1] [5 5 7 7]", "fillRectangles 0 0 0",
                     "DrawRectangles 0 0 1 [3 3 6 6]", "DrawPolyline 0 0 2 (1 2) (3 4)", "DrawSegments 0 0 1 (7 8)",
                     "DrawLine 0 0 2 (1 1) (2 2)", "DrawRectangle 0 0 1 [0 0 4 4]"}));
}

TEST_P(DisplayRequestsTest, NegativeCountsAreEmptyLists)
{
    host().p64(-5).i(-1).i(INT32_MIN).i(-3).p64(-100).i(-2);
    EXPECT_EQ(run({-40, 16, 12, -33, -25, 23}),
              (Calls{"fillRectangles 0 0 0", "DrawRectangles 0 0 0", "DrawPolyline 0 0 0", "setWindowStackOrder 0",
                     "setColors 0 0 0"}));
}

TEST_P(DisplayRequestsTest, ACountTheDataDoesNotHoldFailsOnTheChannel)
{
    host().p64(0x7FFFFFFF).rect(1, 1, 1, 1);
    trees.a.channel->flush();
    DCFieldReader fields(trees.b.channel.get(), state.getPointContext(), state.getSizeContext());
    DCRequestContext context{fields, state, &target};
    EXPECT_THROW(DCRunRequest(-40, context), CS_Exception);
    EXPECT_TRUE(target.calls.empty());
}

TEST_P(DisplayRequestsTest, ColourHistories)
{
    // 24 after -32 sets the pushed background; 25 the one pushed before it; the history is kept.
    host().i(0x0000FF).i(0x00FF00).i(0xABCDEF);
    EXPECT_EQ(run({-32, -32, 24, 25, 26, -16, 32, 33, 22, 24}),
              (Calls{"setBackgroundColor 0 0xff", "setBackgroundColor 0 0xff00", "setBackgroundColor 0 0xff00",
                     "setBackgroundColor 0 0xff", "setBackgroundColor 0 0x0", "setForegroundColor 0 0xabcdef",
                     "setForegroundColor 0 0xabcdef", "setForegroundColor 0 0x0", "setBackgroundColor 0 0x0"}));
}

TEST_P(DisplayRequestsTest, StackOrderColoursAndDroppedInts)
{
    host().i(4).i(2).i(11).i(-1).p64(2).i(0x112233).i(-1).i(3).i(1).i(2).i(3);
    EXPECT_EQ(run({-24, -33, -25, 23}),
              (Calls{"setWindowStackOrder 2 11 18446744073709551615", "setColors 4 0 2 0x112233 0xffffffff"}));
}

TEST_P(DisplayRequestsTest, BeforeSessionStartFieldsAreReadAndNothingIsCalled)
{
    host().point(1, 1).p64(3).p64(1).rect(0, 0, 1, 1).i(5).i(2).point(1, 1).point(2, 2);
    EXPECT_EQ(run({-42, -40, -16, 12}, false), Calls{});
}

TEST_P(DisplayRequestsTest, GlyphRecordsArePaddedRowsInTheDeclaredBuffer)
{
    // One glyph of width 9 (two bytes a row, stored in four), height 2: 24 + 8 bytes.
    host().p64(1).p64(32);
    host().p64(65).p64(9).p64(2).i(-1).i(0).i(10).b(0xAA).b(0x80).b(0x55).b(0x00);
    const Calls calls = run({-17});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "setFontGlyphs 1 32 41 0 0 0 9 0 0 0 2 0 0 0 1 0 0 0 0 0 0 0 a 0 0 0 aa 80 0 0 55 0 0 0");
}

TEST_P(DisplayRequestsTest, GlyphRecordsPastTheDeclaredBufferAreReadAndDropped)
{
    // The buffer holds the first record; the second (and the third, after it) are read and dropped,
    // and the request after them is read from its first byte.
    host().p64(3).p64(30);
    host().p64(1).p64(8).p64(1).i(0).i(0).i(8).b(0xFF);
    host().p64(2).p64(8).p64(4).i(0).i(0).i(8).b(1).b(2).b(3).b(4);
    host().p64(3).p64(0).p64(0).i(0).i(0).i(8);
    host().i(0x123456);
    const Calls calls = run({-17, -16});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "setFontGlyphs 3 28 1 0 0 0 8 0 0 0 1 0 0 0 1 0 0 0 0 0 0 0 8 0 0 0 ff 0 0 0");
    EXPECT_EQ(calls[1], "setForegroundColor 0 0x123456");
}

TEST_P(DisplayRequestsTest, IgnoredAndInvalidIdsReadNothing)
{
    host().i(77);
    trees.a.channel->flush();
    DCFieldReader fields(trees.b.channel.get(), state.getPointContext(), state.getSizeContext());
    DCRequestContext context{fields, state, &target};
    for (int id : {-8, 3, 18, 19, 20, 21})
        EXPECT_EQ(DCRunRequest(id, context), DCRequestResult::Ignored) << id;
    for (int id : {-64, -60, -44, -2, -1, 0, 1, 2, 4, 6, 7, 40, 1000})
        EXPECT_EQ(DCRunRequest(id, context), DCRequestResult::Invalid) << id;
    EXPECT_EQ(trees.b.channel->readInt(), 77);
}

}  // namespace
