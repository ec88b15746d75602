/*
 * Checks drawing between surfaces pixel by pixel, on images small enough to work out by hand. The
 * graphics object carries colours, pattern and raster mode into each draw, so a test sets these
 * first. Expected values come from numbered pixels, a bitwise truth table, or a data file of
 * stretch results. The last tests run inside a session, where a draw without a source reads the
 * session's backing store. Destination pixels outside the drawn area are checked as well, so
 * writing too much also fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dc/GlobalData.h"
#include "dc/RIP/DCDrawSurface.h"
#include "dc/RIP/DCStretch.h"
#include "dc/RIP/gfxGraphicsRIP.h"
#include "dc/SessionData.h"
#include "tests/dc/fakes/DisplayFakes.h"
#include "tests/dc/support/RasterFixtures.h"

namespace {

// Full alpha with black. A new RecordingImage given only a size holds this value, so tests compare
// with it to show that a pixel was not drawn.
constexpr uint32_t A = 0xFF000000;
constexpr uint32_t White = 0xFFFFFFFF;

// Reference for the raster operations, one bit at a time. The pattern, source and destination bits
// form k = 4p + 2s + d, and bit k of index is the result. With index 0xF0, p = 1, s = 0, d = 1
// gives k = 5, and bit 5 is set; 0xF0 follows p for each k, so it copies the pattern.
uint32_t truthTable(unsigned int index, uint32_t p, uint32_t s, uint32_t d)
{
    uint32_t result = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const unsigned int k = (p >> bit & 1) * 4 + (s >> bit & 1) * 2 + (d >> bit & 1);
        result |= static_cast<uint32_t>(index >> k & 1) << bit;
    }
    return result;
}

// Pixel (x, y) becomes y * 16 + x + 1, opaque.
struct NumberedImage : RecordingImage {
    // Values are unique while the width is at most 16, and none equals plain black because they
    // start at 1.
    NumberedImage(long width, long height) : RecordingImage(width, height)
    {
        for (long y = 0; y < height; ++y)
            for (long x = 0; x < width; ++x)
                at(x, y) = A | static_cast<uint32_t>(y * 16 + x + 1);
    }
};

// Draws without clip rectangles. A negative source width mirrors, and color matters when one side
// is monochrome.
bool draw(gfxGraphicsRIP& graphics, AbstractgfxSurface* dest, long sx, long sy, long sw, long sh, long dx, long dy,
          long dw, long dh, AbstractgfxSurface* source, unsigned int color = 0)
{
    return DCRIP_DrawSurface(dest, &graphics, sx, sy, sw, sh, dx, dy, dw, dh, source, 0, nullptr, color);
}

// Overlapping self-copies, enlarging, shrinking, mirroring, conversions and clipping, on tiny
// surfaces with exact pixels.
TEST(SurfaceDrawing, CopiesMirrorsConversionsAndClips)
{
    gfxGraphicsRIP graphics;

    // A copy of an image onto itself, overlapping, equals one from an untouched copy.
    NumberedImage self(6, 4);
    const std::vector<uint32_t> before = self.pixels();
    // The areas overlap: (2, 1) is written from (0, 0) but is also the source for (4, 2). A plain
    // walk from the top left would read it after it had changed.
    ASSERT_TRUE(draw(graphics, &self, 0, 0, 4, 3, 2, 1, 4, 3, &self));
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 6; ++x) {
            const bool moved = x >= 2 && y >= 1;
            EXPECT_EQ(self.at(x, y), moved ? before[static_cast<size_t>((y - 1) * 6 + x - 2)]
                                           : before[static_cast<size_t>(y * 6 + x)])
                << x << "," << y;
        }
    // One draw must report one changed area, whose right edge is exclusive: 2 + 4 = 6.
    ASSERT_EQ(self.invalidated.size(), 1u);
    EXPECT_EQ(self.invalidated[0].right, 6);

    // 1 x 1 to 4 x 4, 4 to 2 (pixels 1 and 3), -10 into 10 (mirrored).
    NumberedImage one(1, 1), row(10, 1);
    RecordingImage four(4, 4), two(2, 1), mirrored(10, 1);
    ASSERT_TRUE(draw(graphics, &four, 0, 0, 1, 1, 0, 0, 4, 4, &one));
    EXPECT_EQ(four.pixels(), std::vector<uint32_t>(16, A | 1));
    ASSERT_TRUE(draw(graphics, &two, 0, 0, 4, 1, 0, 0, 2, 1, &row));
    EXPECT_EQ(two.pixels(), (std::vector<uint32_t>{A | 2, A | 4}));
    ASSERT_TRUE(draw(graphics, &mirrored, 0, 0, -10, 1, 0, 0, 10, 1, &row));
    for (long x = 0; x < 10; ++x)
        EXPECT_EQ(mirrored.at(x, 0), A | static_cast<uint32_t>(10 - x));

    // Monochrome to colour with colour 0 and background white; colour to monochrome by colour.
    RecordingImage mono(2, 1);
    mono.createSurface(2, 1, 1);
    mono.set({A, White});
    // Filled with an unrelated value, so the result cannot be left over from before.
    RecordingImage colour(2, 1, 0x12345678);
    graphics.setBackgroundColor(0xFFFFFF);
    ASSERT_TRUE(draw(graphics, &colour, 0, 0, 2, 1, 0, 0, 2, 1, &mono, 0));
    EXPECT_EQ(colour.pixels(), (std::vector<uint32_t>{A, White}));
    RecordingImage picture(2, 1);
    picture.set({A | 0x0000FF, A | 0x00FF00});
    RecordingImage monoDest(2, 1);
    monoDest.createSurface(2, 1, 1);
    // The colour is compared without alpha. The pixel that matches becomes white, the other
    // becomes 0 with no alpha bits.
    ASSERT_TRUE(draw(graphics, &monoDest, 0, 0, 2, 1, 0, 0, 2, 1, &picture, 0x0000FF));
    EXPECT_EQ(monoDest.pixels(), (std::vector<uint32_t>{White, 0}));

    // A clip rectangle (0, 0, 10, 10) limits the draw to columns and rows 0 to 9.
    NumberedImage big(12, 12);
    RecordingImage canvas(12, 12);
    const DCRect clip{0, 0, 10, 10};
    ASSERT_TRUE(DCRIP_DrawSurface(&canvas, &graphics, 0, 0, 12, 12, 0, 0, 12, 12, &big, 1, &clip, 0));
    EXPECT_EQ(canvas.at(9, 9), big.at(9, 9));
    // Right and bottom of a clip are exclusive, so column 10 and row 10 keep their first value.
    EXPECT_EQ(canvas.at(10, 3), A);
    EXPECT_EQ(canvas.at(3, 10), A);

    // Without a source: the pattern copy gives the tiled pattern, or the foreground colour.
    RecordingImage brush(2, 1);
    brush.set({A | 0x11, A | 0x22});
    RecordingImage tiled(4, 1);
    // The operation index is the third byte, here 0xF0, which takes the pattern only. The brush is
    // 2 pixels wide and repeats over the 4 columns.
    graphics.setTernaryRasterMode(0xF00021);
    graphics.setPattern(&brush);
    ASSERT_TRUE(draw(graphics, &tiled, 0, 0, 4, 1, 0, 0, 4, 1, nullptr));
    EXPECT_EQ(tiled.pixels(), (std::vector<uint32_t>{A | 0x11, A | 0x22, A | 0x11, A | 0x22}));
    // No pattern, or one without pixels: the foreground colour.
    gfxSurfaceRIP empty;
    empty.createSurface(0, 0, 32);
    graphics.setForegroundColor(0x0000FF);
    for (AbstractgfxSurface* none : {static_cast<AbstractgfxSurface*>(nullptr), static_cast<AbstractgfxSurface*>(&empty)}) {
        graphics.setPattern(none);
        // Reset for each pass; otherwise the second would find the expected colour left by the
        // first.
        tiled.set({A, A, A, A});
        ASSERT_TRUE(draw(graphics, &tiled, 0, 0, 4, 1, 0, 0, 4, 1, nullptr));
        EXPECT_EQ(tiled.pixels(), std::vector<uint32_t>(4, A | 0x0000FF));
    }
    // 0xFFFFFFFF uses neither and sets every pixel.
    graphics.setTernaryRasterMode(0xFFFFFFFF);
    ASSERT_TRUE(draw(graphics, &tiled, 0, 0, 4, 1, 0, 0, 4, 1, nullptr));
    EXPECT_EQ(tiled.pixels(), std::vector<uint32_t>(4, White));
}

// Every operation index through the whole pipeline, with a colour and with a mono brush.
TEST(SurfaceDrawing, AllTernaryCodesThroughThePipeline)
{
    // The fixed seed gives the same pixels on each run, so a failing index can be repeated.
    std::mt19937 random(16);
    RecordingImage source(5, 3);
    std::vector<uint32_t> sourcePixels(15), destPixels(24);
    for (uint32_t& p : sourcePixels)
        p = random();
    for (uint32_t& p : destPixels)
        p = random();
    source.set(sourcePixels);
    RecordingImage colourBrush(2, 2), monoBrush(2, 2);
    // One brush pixel has no alpha, to show that the brush counts as opaque: the expected value
    // uses p | A.
    colourBrush.set({A | 0x123456, 0x00ABCDEF, A | 0x0F0F0F, A | 0xF0F0F0});
    monoBrush.createSurface(2, 2, 1);
    monoBrush.set({A, White, White, A});
    constexpr unsigned int Fore = 0x335577, Back = 0xCCAA88;
    for (bool mono : {false, true}) {
        gfxGraphicsRIP graphics;
        graphics.setForegroundColor(Fore);
        graphics.setBackgroundColor(Back);
        graphics.setPattern(mono ? &monoBrush : &colourBrush);
        // Shifts the pattern one column to the right, so destination column x takes brush column
        // (x - 1) modulo 2.
        graphics.setPatternOrg(1, 0);
        for (unsigned int index = 0; index < 256; ++index) {
            // The destination is an input of the operation, so each index needs a fresh copy of
            // the same pixels.
            RecordingImage dest(6, 4);
            dest.set(destPixels);
            graphics.setTernaryRasterMode(static_cast<long>(index) << 16);
            // Reads from (1, 0) and writes to (2, 1), so destination (x, y) matches source (x - 1,
            // y - 1).
            ASSERT_TRUE(draw(graphics, &dest, 1, 0, 4, 3, 2, 1, 4, 3, &source));
            for (long y = 0; y < 4; ++y)
                for (long x = 0; x < 6; ++x) {
                    const uint32_t d = destPixels[static_cast<size_t>(y * 6 + x)];
                    uint32_t expected = d;
                    // Pixels in the drawn area come out opaque whatever the operation does to
                    // alpha. The others keep their random alpha, so they are compared without the
                    // | A.
                    if (x >= 2 && y >= 1) {
                        const long px = ((x - 1) % 2 + 2) % 2, py = y % 2;
                        uint32_t p = (mono ? monoBrush : colourBrush).at(px, py);
                        // In a monochrome brush black stands for the foreground colour and
                        // anything else for the background; alpha is left out of that test.
                        p = mono ? ((p & 0xFFFFFF) == 0 ? Fore : Back) | A : p | A;
                        const uint32_t s = sourcePixels[static_cast<size_t>((y - 1) * 5 + x - 1)];
                        expected = truthTable(index, p, s, d) | A;
                    }
                    ASSERT_EQ(dest.at(x, y), expected) << (mono ? "mono " : "colour ") << index << " at " << x
                                                         << "," << y;
                }
        }
    }
}

// A source rectangle half outside its surface draws only the part that exists; a zero size draws
// nothing; a stretch from outside repeats the edge.
TEST(SurfaceDrawing, SourcesOutsideTheirSurfaceAndEmptySizes)
{
    gfxGraphicsRIP graphics;
    NumberedImage source(4, 4);
    RecordingImage dest(8, 8);
    // The rectangle starts at (2, 2) in a 4 x 4 image, so only 2 x 2 pixels exist. They land at
    // (0, 0) and the rest is left alone.
    ASSERT_TRUE(draw(graphics, &dest, 2, 2, 4, 4, 0, 0, 4, 4, &source));
    for (long y = 0; y < 8; ++y)
        for (long x = 0; x < 8; ++x)
            EXPECT_EQ(dest.at(x, y), x < 2 && y < 2 ? source.at(x + 2, y + 2) : A) << x << "," << y;

    RecordingImage untouched(4, 4);
    // Some sizes are zero on one side only, the last two on both. The draw returns true each time,
    // though there is nothing to do.
    for (auto size : {std::vector<long>{0, 4, 4, 4}, {4, 0, 4, 4}, {4, 4, 0, 4}, {3, 0, 5, 0}, {0, 3, 0, 6}})
        ASSERT_TRUE(draw(graphics, &untouched, 0, 0, size[0], size[1], 0, 0, size[2], size[3], &source));
    EXPECT_EQ(untouched.pixels(), std::vector<uint32_t>(16, A));

    RecordingImage stretched(4, 1);
    // Columns 3 and 4 are widened to four, but column 4 does not exist, so column 3 fills its
    // place too. The unscaled copy above leaves such pixels out instead.
    ASSERT_TRUE(draw(graphics, &stretched, 3, 0, 2, 1, 0, 0, 4, 1, &source));
    EXPECT_EQ(stretched.pixels(), std::vector<uint32_t>(4, source.at(3, 0)));
}

// The stretch against the model of tests/dc/stretch_model.py, random sizes and signs.
TEST(SurfaceDrawing, StretchesFollowTheModel)
{
    std::ifstream in("data/stretch.txt");
    ASSERT_TRUE(in.good());
    RecordingImage source(15, 15);
    // The value names its place: 0x23 is column 3 of row 2.
    for (long y = 0; y < 15; ++y)
        for (long x = 0; x < 15; ++x)
            source.at(x, y) = static_cast<uint32_t>(y * 16 + x);
    unsigned int format;
    long stride;
    // Braces evaluate from left to right, so getBits has filled format and stride before they are
    // read. The reference borrows the image's pixels, so the image must outlive it.
    const DCBlockRef bits{source.getBits(&format, &stride), stride, format, 15, 15};
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long sw, sh, dw, dh;
        // A line holds four signed sizes, then one expected value for each destination pixel, row
        // by row.
        fields >> sw >> sh >> dw >> dh;
        const DCBlock block = DCStretchPixels(bits, DCScaledArea{0, 0, sw, sh, dw, dh});
        ASSERT_NE(block, nullptr) << line;
        // A negative size mirrors; the block itself has the absolute size.
        const long w = std::abs(dw);
        const long h = std::abs(dh);
        // The lower right quarter made alone holds the same pixels as that part of the whole.
        const DCRect part{w / 2, h / 2, w - 1, h - 1};
        const DCBlock quarter = DCStretchPixels(bits, DCScaledArea{0, 0, sw, sh, dw, dh}, &part);
        ASSERT_NE(quarter, nullptr) << line;
        const long qw = w - part.left;
        for (long i = 0; i < w * h; ++i) {
            long expected;
            fields >> expected;
            // A negative number means that no source pixel falls there, and the block holds 0.
            const uint32_t want = expected < 0 ? 0u : static_cast<uint32_t>(expected);
            const long x = i % w;
            const long y = i / w;
            uint32_t got;
            // Rows are packed with 4 bytes a pixel and no padding. Copying the bytes out avoids
            // reading the block through a pointer of another type.
            std::memcpy(&got, block.get() + y * (4 * w) + x * 4, 4);
            ASSERT_EQ(got, want) << sw << " " << sh << " " << dw << " " << dh << " pixel " << i;
            if (x < part.left || y < part.top)
                continue;
            std::memcpy(&got, quarter.get() + (y - part.top) * (4 * qw) + (x - part.left) * 4, 4);
            ASSERT_EQ(got, want) << sw << " " << sh << " " << dw << " " << dh << " part pixel " << i;
        }
        ++cases;
    }
    // Guards against a data file that is empty or cut short.
    EXPECT_GT(cases, 60);
    // A source side of zero gives no block, even where the matching destination side is zero too.
    EXPECT_EQ(DCStretchPixels(bits, DCScaledArea{0, 0, 0, 4, 4, 4}), nullptr);
    EXPECT_EQ(DCStretchPixels(bits, DCScaledArea{0, 0, 3, 0, 5, 0}), nullptr);
    // A source side longer than any surface's is refused at once, not walked row by row.
    EXPECT_EQ(DCStretchPixels(bits, DCScaledArea{0, 0, 3, 0x7FFFFFFF, 5, 2}), nullptr);
}

// Session 51 with a 10 x 10 backing store, from the inclusive edges 0 to 9, and a top-level
// surface that draws into it. The shell entry is set before the state is created, and the store
// exists before the surface is made.
class ScreenCopyTest : public ::testing::Test {
protected:
    ScreenCopyTest()
    {
        shell.sessions[51].screen = DCRect{0, 0, 9, 9};
        registry = GlobalData::getGlobalData();
        GlobalData::addRef(registry);
        session = registry->getSessionData(51);
        session->setBackingStore(new FakeBackingStore());
        session->createBackingStore(51);
        screen = new gfxSurfaceRIP();
        screen->init(51);
        screen->createTopLevelSurface();
        session->setTopLevelSurface(screen);
        uint32_t* store = session->getBackingStore()->getBits();
        // Pixel (x, y) holds y * 10 + x, opaque.
        for (long i = 0; i < 100; ++i)
            store[i] = A | static_cast<uint32_t>(i);
        graphics.init(51);
    }
    ~ScreenCopyTest() override { GlobalData::release(registry); }

    // Asks the session for the bits on each call, so it reads what the store holds after the draw.
    uint32_t store(long x, long y) { return session->getBackingStore()->getBits()[y * 10 + x]; }

    FakeRootWindowAccess shell;
    GlobalData* registry;
    SessionData* session;
    gfxSurfaceRIP* screen;
    gfxGraphicsRIP graphics;
};

// Scrolling the screen up and down in place, and a copy of unequal sizes (the common part).
TEST_F(ScreenCopyTest, ScreenCopiesScrollInPlaceAndCopyTheCommonPart)
{
    // Moves rows 3 to 9 up to 0 to 6, so row y now holds what row y + 3 had.
    ASSERT_TRUE(draw(graphics, screen, 0, 3, 10, 7, 0, 0, 10, 7, nullptr));
    for (long y = 0; y < 7; ++y)
        ASSERT_EQ(store(4, y), A | static_cast<uint32_t>((y + 3) * 10 + 4)) << y;
    // Moves the rows down again, which undoes the shift for rows 3 to 9. Copying from the top down
    // would overwrite row 3 before it was read for row 6.
    ASSERT_TRUE(draw(graphics, screen, 0, 0, 10, 7, 0, 3, 10, 7, nullptr));
    for (long y = 3; y < 10; ++y)
        ASSERT_EQ(store(4, y), A | static_cast<uint32_t>(y * 10 + 4)) << y;

    RecordingImage image(6, 6);
    image.init(51);
    // The sizes differ, yet nothing is stretched: the copy is min(2, 4) = 2 wide and min(5, 3) = 3
    // high.
    ASSERT_TRUE(draw(graphics, &image, 1, 1, 2, 5, 0, 0, 4, 3, nullptr));
    for (long y = 0; y < 6; ++y)
        for (long x = 0; x < 6; ++x)
            EXPECT_EQ(image.at(x, y), x < 2 && y < 3 ? store(x + 1, y + 1) : A) << x << "," << y;
    // A region partly outside the store copies what the store holds.
    RecordingImage edge(4, 4);
    edge.init(51);
    // Only columns and rows 8 and 9 exist in the store, so 2 x 2 pixels are copied and (2, 2)
    // keeps its first value.
    ASSERT_TRUE(draw(graphics, &edge, 8, 8, 4, 4, 0, 0, 4, 4, nullptr));
    EXPECT_EQ(edge.at(1, 1), store(9, 9));
    EXPECT_EQ(edge.at(2, 2), A);
}

} // namespace
