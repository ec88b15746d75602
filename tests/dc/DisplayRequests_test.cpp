#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cs/component/CS_Exception.h"
#include "dc/SessionData.h"
#include "dc/requests/DCRequests.h"
#include "tests/dc/support/RecordingTarget.h"
#include "tests/dc/support/RequestWire.h"
#include "tests/support/TwoTrees.h"

namespace {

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

// A glyph of width 0 has no bytes in its rows however tall it says it is: it is stored at once,
// without a pass per row, and the glyph after it is read from its first byte.
TEST_P(DisplayRequestsTest, AGlyphOfNoWidthHoldsNoRowsWhateverItsHeight)
{
    host().p64(2).p64(64);
    host().p64(1).p64(0).p64(0x7fffffff).i(0).i(0).i(8);
    host().p64(2).p64(8).p64(1).i(0).i(0).i(8).b(0xFF);
    host().i(0x123456);
    const Calls calls = run({-17, -16});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "setFontGlyphs 2 52 1 0 0 0 0 0 0 0 ff ff ff 7f ff ff ff 7f 0 0 0 0 8 0 0 0 "
                        "2 0 0 0 8 0 0 0 1 0 0 0 1 0 0 0 0 0 0 0 8 0 0 0 ff 0 0 0");
    EXPECT_EQ(calls[1], "setForegroundColor 0 0x123456");
}

TEST_P(DisplayRequestsTest, TextWithDeltaCodedGlyphsAndPositions)
{
    // F = 0x19: two glyphs (the int -62), indexes 65 and 70; two horizontal positions with no
    // count (0x10), one vertical (8); the rect; no clips (1).
    host().b(0x19).i(-62).i(1).i(5).i(-54).i(8).i(-44).rect(0, 0, 30, 12);
    // F = 0: every count sent, then a counted list of clips.
    host().b(0).p64(1).i(0).p64(1).i(0).p64(2).i(0).i(-1).rect(1, 1, 1, 1).p64(1).rect(2, 2, 2, 2);
    // F = 2: one clip rect and nothing more; a negative glyph count is none.
    host().b(0x26).p64(-7).i(-63).rect(0, 0, 1, 1).rect(3, 3, 1, 1);
    EXPECT_EQ(run({-45, -45, -45}),
              (Calls{"drawText 0 0 glyphs 65 70 x 10 18 y 20 [0 0 30 12] clips 0",
                     "drawText 0 0 glyphs 64 x 64 y 64 63 [1 1 2 2] clips 1 [2 2 4 4]",
                     "drawText 0 0 glyphs x 1 y [0 0 1 1] clips 1 [3 3 4 4]"}));
}

TEST_P(DisplayRequestsTest, SurfaceCopies)
{
    // F = 0x1F: only the source size, the two surface ints and the conversion colour are read.
    host().b(0x1F).i(16).i(8).i(3).i(2).i(0x123);
    // F = 0x40 | 8 | 0x20: every position and size change, no clips, white, code 0xFFFFFFFF.
    host().b(0x68).point(5, 6).i(10).i(20).point(1, -1).i(2).i(-3).i(4).i(-4);
    // F = 0x97: clips counted less 64, no colour, the copy code.
    host().b(0x97).i(1).i(1).i(9).i(0).p64(1).rect(0, 0, 1, 1);
    EXPECT_EQ(run({-46, -46, -46}),
              (Calls{"drawSurface 0 3 0 0 16 8 to 0 0 16 8 from 5 clips 0 0x123 0xcc0020",
                     "drawSurface 0 4 5 6 10 20 to 6 5 12 17 from 0 clips 0 0xffffff 0xffffffff",
                     "drawSurface 0 9 0 0 1 1 to 0 0 1 1 from 9 clips 1 0x0 0xcc0020"}));
}

TEST_P(DisplayRequestsTest, DefinedSurfacesFromTheHostOrTheCache)
{
    // F = 0x22: the id, the flags and a key; nothing of an image.
    host().i(3).b(0x22).i(77);
    // F = 0x42: an 8-bit image stored under key 9 after keys 1 and 2 go.
    host().i(4).b(0x42).i(9).i(2).i(1).i(2).p64(2).i(1).p64(2).b(0xAB).b(0xCD);
    // F = 0x5D: bits and compression sent; a negative eviction count and byte count are none.
    host().i(5).b(0x5D).i(8).i(-4).p64(1).i(1).p64(-9).i(32).i(2);
    host().i(6);
    EXPECT_EQ(run({-56, -56, -56, -22}),
              (Calls{"createDefinedSurface 3 0x0 1 bits 4 map 0 key 77 data evict",
                     "createDefinedSurface 4 2x1 8 bits 0 map 0 key 9 data 171 205 evict 1 2",
                     "createDefinedSurface 5 1x1 32 bits 2 map 0 key 8 data evict"}));
    EXPECT_EQ(state.getCurObjects()[DCCurSurface], 6u);
}

TEST_P(DisplayRequestsTest, GraphicsChangesTakeColoursFromTheHistoriesOnlyByValidIndexes)
{
    host().i(0x10).i(0xAA00);                          // -16: foreground history holds 0xAA00
    host().i(0x801).i(0);                              // from the history, not pushed
    host().i(0x801).i(8);                              // outside 0-7: the part is not applied
    host().i(0x1002).i(-1);                            // outside as well
    host().i(0x1).i(0x55);                             // a colour, pushed
    host().i(0x7FC).i(1).i(7).point(3, 4).i(13).i(99).i(2).i(5).i(3).b(1).b(2).b(3).i(0xFF);
    host().i(0x200).i(-5);                             // a negative dash count is none
    EXPECT_EQ(run({-23, -16, 9, 9, 9, 9, 9, 9, 33}),
              (Calls{"setForegroundColor 16 0xaa00", "ChangeGraphics 16 0x801 0xaa00 0x0 0 0 (0 0) 2 0 0 0 dashes 0x0",
                     "ChangeGraphics 16 0x800 0x0 0x0 0 0 (0 0) 2 0 0 0 dashes 0x0",
                     "ChangeGraphics 16 0x1000 0x0 0x0 0 0 (0 0) 2 0 0 0 dashes 0x0",
                     "ChangeGraphics 16 0x1 0x55 0x0 0 0 (0 0) 2 0 0 0 dashes 0x0",
                     "ChangeGraphics 16 0x7fc 0x0 0x0 1 7 (3 4) 13 99 2 5 dashes 1 2 3 0xff",
                     "ChangeGraphics 16 0x200 0x0 0x0 0 0 (0 0) 2 0 0 0 dashes 0x0",
                     "setForegroundColor 16 0xaa00"}));
}

TEST_P(DisplayRequestsTest, ClipRegionsAndArcs)
{
    host().i(1).rect(0, 0, 5, 5).i(-2).i(1).rect(1, 1, 2, 2).i(90).i(180).i(-1);
    EXPECT_EQ(run({10, 10, 14, 14}), (Calls{"SetClipRegion 0 0 1 [0 0 5 5]", "SetClipRegion 0 0 0",
                                            "DrawArcs 0 0 1 [1 1 3 3 90 180]", "DrawArcs 0 0 0"}));
}

TEST_P(DisplayRequestsTest, MonitorsScaleTheSessionOnlyByAnIndexInTheList)
{
    auto monitor = [this](int l, int t, int r, int b) { host().i(l).i(t).i(r).i(b).i(0).i(0).i(0).i(0); };
    host().i(2);
    monitor(0, 0, 1920, 1080);
    monitor(1920, 0, 3200, 1024);
    host().i(2);  // outside the list
    host().i(1);
    monitor(0, 0, 800, 600);
    host().i(-1);
    host().i(-3).i(0);  // no monitors, index 0: outside
    run({8, 8, 8});
    EXPECT_FALSE(state.bIsScale());
    host().i(2);
    monitor(0, 0, 1920, 1080);
    monitor(1920, 0, 3200, 1024);
    host().i(1);
    run({8});
    EXPECT_TRUE(state.bIsScale());
    unsigned int w = 0, h = 0;
    state.getSessionSize(&w, &h);
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 1024u);
}

TEST_P(DisplayRequestsTest, WindowRequestsActOnTheCurrentWindow)
{
    host().i(7).i(0).i(0x10).i(2);        // -53 window 7, which becomes current
    host().i(3);                           // -62 owner
    host().b(1).b(0);                      // -4
    host().i(-16).i(0x1234);               // -6
    host().i(9).i(0x10001).b(1);           // -5: the order as 16 bits
    // -7: x, y, and the width and height as differences from x and y; then a window whose x
    // exceeds its width and whose y its height.
    host().rect(10, 20, 300 - 10, 200 - 20);
    host().rect(300, 40, 120 - 300, 30 - 40);
    host().i(4);                           // -22 surface 4
    EXPECT_EQ(run({-53, -63, -62, -28, -4, -6, -5, -7, -7, -22, -9}),
              (Calls{"createWindow 7 0 16 2", "activateWindow 7", "changeOwnership 7 3", "setCapture 7",
                     "setWindowVisible 7 1 0", "setWindowLong 7 -16 4660", "placeWindow 7 9 1 1",
                     "setWindowBounds 7 10 20 300 200", "setWindowBounds 7 300 40 120 30", "setSurfaceId 7 4"}));
}

TEST_P(DisplayRequestsTest, CaretsCursorsAndTheirIdsLessSixtyFour)
{
    host().i(0).i(-63).rect(0, 0, 2, 10).point(5, 6);            // -21, -59 caret 1
    host().i(-63).point(7, 8).i(-63).b(1).i(-63);                // -30, -29, -52
    host().i(-62).i(20).i(1).point(0x12345, -1).i(14);           // -57 cursor 2, mask 21
    host().i(-62).i(-62).point(3, 4).i(-62);                     // -20, -19, -50
    host().b(1).i(1).i(2).i(3).i(4).b(0);                        // -61 twice
    EXPECT_EQ(run({-21, -59, -30, -29, -52, -57, -20, -19, -50, -61, -61}),
              (Calls{"createCaret 1 0 0 0 2 10 5 6", "setCaretPosition 1 7 8", "setCaretVisible 1 1",
                     "destroyCaret 1", "createCursor 2 20 21 9029 -1 14", "setCursor 2", "setCursorPos 2 3 4",
                     "destroyCursor 2", "clipCursor 1 4", "clipCursor -1 -1"}));
}

TEST_P(DisplayRequestsTest, ObjectsCreatedBecomeCurrent)
{
    host().i(3).i(4).i(5).p64(16).p64(8).i(32).i(6).i(0xF800).i(0x7E0).i(0x1F).i(1).b(1).i(2).point(0, 0);
    host().i(7).i(8).i(9);
    EXPECT_EQ(run({-58, -55, -54, -31, -26, -13, -12, -27, -15, -14, -51, -49, -48, -47}),
              (Calls{"createColormap 3", "createGraphics 4", "createSurface 5 16 8 32", "setBackgroundMode 4 6",
                     "setColorMasks 3 63488 2016 31", "setRasterMode 4 1", "setScreenBltState 5 1",
                     "setColormap 5 3", "setPattern 4 2", "setPatternOrg 4 0 0", "destroyColorMap 3",
                     "destroyGraphics 7", "destroySurface 8", "destroyWindow 9"}));
}

TEST_P(DisplayRequestsTest, RevisionVariants)
{
    struct Case {
        int revision;
        int depth;
        const char* surface;
        const char* cursor;
    } const cases[] = {
        {-1, 8, "createSurface 1 1 1 8", "showCursor 1 0"},
        {2, 8, "createSurface 1 1 1 0", "showCursor 1 0"},
        {2, 1, "createSurface 1 1 1 1", "showCursor 1 0"},
        {3, 8, "createSurface 1 1 1 8", "showCursor 1 0"},
        {5, 24, "createSurface 1 1 1 24", "showCursor 1 1"},
    };
    for (Case const& c : cases) {
        target.calls.clear();
        host().i(1).p64(1).p64(1).i(c.depth).b(1);
        trees.a.channel->flush();
        DCFieldReader fields(trees.b.channel.get(), state.getPointContext(), state.getSizeContext());
        DCRequestContext context{fields, state, &target, c.revision};
        DCRunRequest(-54, context);
        DCRunRequest(-3, context);
        EXPECT_EQ(target.calls, (Calls{c.surface, c.cursor})) << c.revision;
    }
}

TEST_P(DisplayRequestsTest, WindowAttributesAndSystemMenus)
{
    host().i(5).i(9);                                        // -22 surface 5, -21 window 9
    host().i(0xF).i(3).p64(5);
    trees.a.channel->writeUTF(L"Title");
    host().b(1).i(1).rect(0, 0, 4, 4);
    host().i(0);                                             // -18 with no parts
    // 5: operations 10 and 12 read nothing more; 3 and 11 an item and a flag.
    host().i(10).i(3).i(1).i(2).i(12).i(11).i(0xF060).i(8);
    // 7 with bitmaps (mask 0x8: surface 1, checked 1 + 30) and a text (mask 0x10, type 0).
    host().i(7).i(1).i(0x400).i(0x18).i(0).i(3).i(0xF060).i(77).i(6).i(4).i(1).i(30);
    trees.a.channel->writeUTF(L"&Close");
    // 8 of a separator: no bitmaps, and no text although has-text is set.
    host().i(8).i(2).i(0).i(0x10).i(0x800).i(0).i(0).i(0).i(0).i(1);
    EXPECT_EQ(run({-22, -21, -18, -18, 5, 5, 5, 5, 5, 5}),
              (Calls{"setDesktopAttributes 9 15 3 5 5 Title 1 1", "setDesktopAttributes 9 0 0 0 0  0 0",
                     "updateSystemMenu 9 3 1 2", "updateSystemMenu 9 11 61536 8",
                     "updateSystemMenu 9 7 1 1024 1 31 mask 0x18 type 0x0 state 0x3 id 0xf060 data 77 length 6 text &Close",
                     "updateSystemMenu 9 8 2 0 0 0 mask 0x10 type 0x800 state 0x0 id 0x0 data 0 length 0 text "}));
}

TEST_P(DisplayRequestsTest, TheShadowedFlagAndPushedPixels)
{
    host().b(1).i(1).rect(0, 0, 8, 8);
    EXPECT_EQ(run({-10, 17}), (Calls{"PushPixels 0 0 1 0 0 8 8"}));
    EXPECT_TRUE(state.isShadowed());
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
