/*
 * Checks the software raster code pixel by pixel against small models written out here: ternary
 * copies against a truth table, fills and masked pushes against the binary modes, lines against
 * their geometry, and MD5 and the format helpers against fixed values. Drawing goes either into a
 * RecordingImage, whose pixels and reported rectangles are both examined, or through a window
 * surface into a session's store. A gfxGraphicsRIP keeps its colours, pattern, mode and clips from
 * one call to the next, so a test that reuses one must reset what the next drawing depends on.
 * Rectangles passed in include their right and bottom, while reported ones end one past them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dc/GlobalData.h"
#include "dc/RIP/BITBLT_Opcodes.h"
#include "dc/RIP/DCCopyPixels.h"
#include "dc/RIP/DCFill.h"
#include "dc/RIP/DCLine.h"
#include "dc/RIP/DCPixelFormat.h"
#include "dc/RIP/DCPixelOps.h"
#include "dc/RIP/MD5.h"
#include "dc/RIP/gfxGraphicsRIP.h"
#include "dc/RIP/gfxColorMap.h"
#include "dc/SessionData.h"
#include "tests/dc/fakes/DisplayFakes.h"
#include "tests/dc/support/RasterFixtures.h"

namespace {

// Full alpha in the top byte. An image pixel equal to A alone is opaque black, which several tests
// take as "not drawn".
constexpr uint32_t A = 0xFF000000;
constexpr unsigned int RGBA = 0x41424752;

// The rule of the ternary codes, bit by bit: result bit = index bit P * 4 + S * 2 + D.
uint32_t truthTable(unsigned int index, uint32_t p, uint32_t s, uint32_t d)
{
    // For index 0xCC a bit with P 0, S 1, D 0 has k = 2, and bit 2 of 0xCC is 1; with P 1, S 0, D
    // 1 it has k = 5, and bit 5 is 0. The result follows S, so 0xCC is the source copy.
    uint32_t result = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const unsigned int k = (p >> bit & 1) * 4 + (s >> bit & 1) * 2 + (d >> bit & 1);
        result |= static_cast<uint32_t>(index >> k & 1) << bit;
    }
    return result;
}

// Random 7-word rows, three of them; each block is used from a different column so that the
// rectangles' offsets and the strides wider than the rows both count.
TEST(RasterCore, AllTernaryCodesFollowTheTruthTable)
{
    constexpr long Words = 7;
    constexpr long Stride = Words * 4;
    // The seed is fixed, so a failing index and position come up again on the next run.
    std::mt19937 random(20);
    std::vector<uint32_t> p(Words * 3), s(Words * 3), d(Words * 3);
    for (auto* block : {&p, &s, &d})
        for (uint32_t& word : *block)
            word = random();
    // Right and bottom count, so all three rectangles are 5 columns by 3 rows. Destination column
    // x therefore pairs with pattern column x - 1 and source column x + 1, as the expected value
    // below has it.
    const DCRect patternRect{0, 0, 4, 2};
    const DCRect sourceRect{2, 0, 6, 2};
    const DCRect destRect{1, 0, 5, 2};
    auto block = [](std::vector<uint32_t>& v) {
        return DCMutableBlockRef{reinterpret_cast<unsigned char*>(v.data()), Stride, RGBA, Words, 3};
    };

    for (unsigned int index = 0; index < 256; ++index) {
        std::vector<uint32_t> dest = d;
        // The index sits in bits 16 to 23 of the code; the low word is left zero here.
        ASSERT_TRUE(DCCopyPixels(block(s), &sourceRect, block(dest), &destRect, block(p), &patternRect, index << 16));
        for (long y = 0; y < 3; ++y)
            for (long x = 0; x < Words; ++x) {
                const size_t at = static_cast<size_t>(y * Words + x);
                // Columns 0 and 6 lie outside the destination rectangle and must keep their old
                // words, alpha included; inside it the alpha byte is forced to 0xFF whatever the
                // code computes.
                uint32_t expected = d[at];
                if (x >= 1 && x <= 5)
                    expected = truthTable(index, p[at - 1], s[at + 1], d[at]) | A;
                ASSERT_EQ(dest[at], expected) << "index " << index << " at " << x << "," << y;
            }
    }

    // The source copy alone keeps the source's alpha byte; its index through the general path
    // (another low word) sets it like every other code.
    for (unsigned int code : {0xCC0020u, 0xCC0000u}) {
        std::vector<uint32_t> dest = d;
        ASSERT_TRUE(DCCopyPixels(block(s), &sourceRect, block(dest), &destRect, DCBlockRef{}, nullptr, code));
        for (long y = 0; y < 3; ++y)
            for (long x = 1; x <= 5; ++x) {
                const size_t at = static_cast<size_t>(y * Words + x);
                EXPECT_EQ(dest[at], code == 0xCC0020 ? s[at + 1] : s[at + 1] | A) << std::hex << code;
            }
    }
    // A code that reads a missing operand draws nothing.
    std::vector<uint32_t> dest = d;
    // Index 0xF0 yields P alone, and no pattern is given: the call must return false and leave
    // every word of the destination as it was.
    EXPECT_FALSE(DCCopyPixels(block(s), &sourceRect, block(dest), &destRect, DCBlockRef{}, nullptr, 0xF00021));
    EXPECT_EQ(dest, d);
    // Index 0x55 has a 1 exactly where D is 0, so it inverts the destination and needs neither
    // source nor pattern; leaving both out is no failure.
    EXPECT_TRUE(DCCopyPixels(DCBlockRef{}, nullptr, block(dest), &destRect, DCBlockRef{}, nullptr, 0x550009));
    EXPECT_EQ(dest[1], ~d[1] | A);
}

// Each programme runs on one word per operand whose bytes are the operands' truth-table columns
// (D 0xAA, S 0xCC, P 0xF0), with the copy-back rule: the destination copy when a step wrote it,
// else the source block. Every byte of the result must then be the index.
TEST(RasterCore, OpcodeProgrammesFollowTheTruthTable)
{
    for (unsigned int index = 0; index < 256; ++index) {
        const auto& programme = BITBLT_Opcodes[index];
        // Ordered by operand number: destination, source, temporary, pattern. The temporary starts
        // with junk, so a programme that used it unset could not give the right bytes by luck.
        uint32_t operands[4] = {0xAAAAAAAA, 0xCCCCCCCC, 0x5EED5EED, 0xF0F0F0F0};
        bool wroteDestination = false;
        bool wroteTemporary = false;
        int steps = 0;
        // A zero byte ends a programme. The loop stops at six steps so that it stays bounded, and
        // the check after it then demands an end within five.
        while (steps < 6 && programme[static_cast<size_t>(steps)] != 0) {
            const unsigned char step = programme[static_cast<size_t>(steps++)];
            // A step byte holds the operation in bits 0 to 3, the operand written in bits 4 and 5
            // and the operand read in bits 6 and 7. The pattern may be read but must never be
            // written.
            const int written = step >> 4 & 3;
            const int read = step >> 6;
            ASSERT_NE(written, DCOperandPattern) << index;
            ASSERT_TRUE(read != DCOperandTemporary || wroteTemporary) << index;
            DCPixelOperations[step & 15](&operands[written], &operands[read], 0, 32);
            wroteDestination |= written == DCOperandDestination;
            wroteTemporary |= written == DCOperandTemporary;
        }
        ASSERT_LE(steps, 5) << index;
        // A programme that never writes the destination leaves its result in the source block; an
        // empty one thus yields 0xCC in each byte, right for index 0xCC only.
        const uint32_t result = wroteDestination ? operands[DCOperandDestination] : operands[DCOperandSource];
        // Bit n of each byte holds the operand bits whose table position is n: at n = 6, D is 0
        // while S and P are 1, giving 4 + 2 + 0 = 6. A right programme thus spells out its own
        // index in all four bytes.
        EXPECT_EQ(result, index * 0x01010101u) << "index " << index;
    }
}

// The binary modes as the table gives them: S the colour or pattern pixel, D the destination.
uint32_t modeResult(int mode, uint32_t s, uint32_t d)
{
    // Modes 0 and 1 return s because expected() has already put black or white in it. Mode 15 does
    // not come this far: expected() returns the old pixel first.
    switch (mode) {
    case 3: return ~s;
    case 4: return ~d;
    case 5: return s & d;
    case 6: return ~(s & d);
    case 7: return s & ~d;
    case 8: return ~s & d;
    case 9: return s | d;
    case 10: return ~(s | d);
    case 11: return s | ~d;
    case 12: return ~s | d;
    case 13: return s ^ d;
    case 14: return ~(s ^ d);
    default: return s;  // 0, 1, 2 and anything outside 0-15
    }
}

// Five-bit components in format 0x4C353535, by the reduction rule (0 stays, c -> (c + 1) / 8 - 1).
uint32_t to1555(uint32_t color)
{
    // Below 7 the division gives 0, and subtracting 1 would wrap, hence the guard. The low byte of
    // the colour ends in the top five bits: 0x336699 has 0x99 -> 18, 0x66 -> 11, 0x33 -> 5, which
    // makes 0xC965 with the alpha bit.
    auto reduce = [](uint32_t c) { return c < 7 ? 0 : (c + 1) / 8 - 1; };
    return reduce(color & 0xFF) << 10 | reduce(color >> 8 & 0xFF) << 5 | reduce(color >> 16 & 0xFF) | 0x8000;
}

enum class Brush { Solid, ColorPattern, MonoPattern };

// Holds the operands for every combination of mode, brush and mask, and works out the pixel each
// should give without calling the raster code.
struct ModeFixture {
    static constexpr unsigned int Fore = 0xAB336699;  // bits 24-31 are not part of the colour
    static constexpr unsigned int Back = 0x00C0FFEE;
    RecordingImage colorPattern{2, 2};
    RecordingImage monoPattern{2, 2};
    RecordingImage mask{4, 4};
    gfxGraphicsRIP graphics;

    ModeFixture()
    {
        // The third pixel has no alpha, so a fill that merely copied pattern pixels would leave it
        // transparent; the expected result is opaque.
        colorPattern.set({A | 0x102030, A | 0x0000FF, 0x00FF00, A | 0x808080});
        // createSurface makes a one-bit image monochrome.
        monoPattern.createSurface(2, 2, 1);
        // In a monochrome pattern black pixels take the foreground colour and all others the
        // background. The alpha byte has no say: every pixel here has it set.
        monoPattern.set({A, A | 0xFFFFFF, A | 0xFFFFFF, A});
        // Pixels that let the drawing through differ from black by one green bit only, and the
        // blocked ones still have full alpha. The mask must therefore test the whole colour, and
        // nothing but the colour.
        for (long y = 0; y < 4; ++y)
            for (long x = 0; x < 4; ++x)
                mask.at(x, y) = (x + y) % 2 == 0 ? A | 0x000100 : A;
        graphics.setForegroundColor(Fore);
        graphics.setBackgroundColor(Back);
        // The two coordinates differ and are not zero, so swapped or ignored origins show, and
        // pixels left of or above the origin need a wrap from negative offsets.
        graphics.setPatternOrg(1, 3);
    }

    // Each of the 16 pixels gets a value of its own, so reading the destination at the wrong place
    // changes the result.
    static uint32_t destination(long x, long y) { return A | static_cast<uint32_t>((x * 0x47 + y * 0x1D) * 0x10307); }

    AbstractgfxSurface* pattern(Brush brush)
    {
        return brush == Brush::ColorPattern ? &colorPattern : brush == Brush::MonoPattern ? &monoPattern : nullptr;
    }

    // The expected pixel at (x, y) from the rules, 32 bits or format 0x4C353535.
    uint32_t expected(int mode, Brush brush, bool masked, long x, long y, uint32_t d, bool sixteen)
    {
        const uint32_t alpha = sixteen ? 0x8000 : A;
        // Drops bits 24 to 31 of a colour and makes it opaque in the target's own format.
        auto pixel = [&](uint32_t color) { return sixteen ? to1555(color) : (color & 0xFFFFFF) | A; };
        // Mode 15 leaves the destination alone even under a mask that lets the pixel through.
        if (mode == 15 || (masked && (mask.at(x, y) & 0xFFFFFF) == 0))
            return d;
        uint32_t s;
        // Without a mask modes 0 and 1 fill with black and white and ignore the brush. With a mask
        // they lose that meaning, and the colour or pattern is drawn as in the other modes.
        if (brush == Brush::Solid || (!masked && (mode == 0 || mode == 1))) {
            s = pixel(Fore);
            if (!masked && mode == 0)
                s = pixel(0);
            if (!masked && mode == 1)
                s = pixel(0xFFFFFF);
        } else {
            // In C++ the remainder of a negative number is not positive, so 2 is added before the
            // second remainder. At x = 0 with origin 1: -1 % 2 = -1, plus 2 is 1, so pattern
            // column 1 is used.
            const long px = ((x - graphics.getPatternX()) % 2 + 2) % 2;
            const long py = ((y - graphics.getPatternY()) % 2 + 2) % 2;
            if (brush == Brush::MonoPattern)
                s = pixel((monoPattern.at(px, py) & 0xFFFFFF) == 0 ? Fore : Back);
            else
                s = pixel(colorPattern.at(px, py));
        }
        // Under a mask the mode does not combine anything: the brush pixel replaces the old one.
        // Inverting modes would clear the alpha bits, so they are set again, and the result is cut
        // to 16 bits where the target has no more.
        const uint32_t result = masked ? s : modeResult(mode, s, d);
        return (result | alpha) & (sixteen ? 0xFFFF : 0xFFFFFFFF);
    }
};

// Every mode with a solid colour, a colour pattern and a mono pattern, with and without a mask,
// on a 4 x 4 image and on a 16-bit buffer of the same size.
TEST(RasterCore, BinaryModesWithColoursPatternsAndMasks)
{
    ModeFixture f;
    std::vector<int> modes;
    for (int mode = 0; mode <= 15; ++mode)
        modes.push_back(mode);
    // Modes outside 0 to 15, below and above, must draw like a plain copy.
    modes.push_back(-13);
    modes.push_back(99);
    for (int mode : modes)
        for (Brush brush : {Brush::Solid, Brush::ColorPattern, Brush::MonoPattern})
            for (bool masked : {false, true}) {
                const std::string what = "mode " + std::to_string(mode) + " brush " +
                                         std::to_string(static_cast<int>(brush)) + (masked ? " masked" : "");
                f.graphics.setRasterMode(mode);
                f.graphics.setPattern(f.pattern(brush));

                // A new image for each combination: the modes read the destination, so pixels left
                // by an earlier fill would change the result.
                RecordingImage image(4, 4);
                for (long y = 0; y < 4; ++y)
                    for (long x = 0; x < 4; ++x)
                        image.at(x, y) = ModeFixture::destination(x, y);
                const DCRect all{0, 0, 3, 3};
                ASSERT_TRUE(masked ? DCRIP_pushPixels(&image, &f.graphics, &f.mask, &all)
                                   : DCRIP_FillRectangle(&image, &f.graphics, 0, 0, 3, 3));
                // One report for the whole rectangle, whatever the mode or mask left undrawn; its
                // right is 3 + 1 = 4.
                ASSERT_EQ(image.invalidated.size(), 1u) << what;
                EXPECT_EQ(image.invalidated[0].right, 4) << what;
                for (long y = 0; y < 4; ++y)
                    for (long x = 0; x < 4; ++x)
                        ASSERT_EQ(image.at(x, y),
                                  f.expected(mode, brush, masked, x, y, ModeFixture::destination(x, y), false))
                            << what << " at " << x << "," << y;

                std::vector<uint16_t> sixteen(16);
                // Keeps the low 16 bits of the same values, some of them without the alpha bit.
                // Drawn pixels must gain that bit and untouched ones must keep what they had.
                for (long i = 0; i < 16; ++i)
                    sixteen[static_cast<size_t>(i)] = static_cast<uint16_t>(ModeFixture::destination(i % 4, i / 4));
                const std::vector<uint16_t> before = sixteen;
                DCSurfaceTarget target;
                target.bits = reinterpret_cast<unsigned char*>(sixteen.data());
                // In bytes: 4 pixels of 2 bytes each.
                target.stride = 8;
                target.format = 0x4C353535;
                target.width = 4;
                target.height = 4;
                const DCSurfaceTarget maskTarget = DCSurfaceTarget::of(&f.mask, false);
                // Called directly because the 16-bit buffer is no surface object. Mode, colours
                // and pattern origin are passed by hand here, not taken from the graphics object.
                fillRectROP2OrMask(&all, target, masked ? &maskTarget : nullptr, 0, 0, f.graphics.getPattern(),
                                   f.graphics.getPatternX(), f.graphics.getPatternY(), mode, ModeFixture::Fore,
                                   ModeFixture::Back);
                for (long i = 0; i < 16; ++i)
                    ASSERT_EQ(sixteen[static_cast<size_t>(i)],
                              f.expected(mode, brush, masked, i % 4, i / 4, before[static_cast<size_t>(i)], true))
                        << what << " 16 bits at " << i;
            }
    EXPECT_EQ(getROPFunc(-13), &DCCopyColor);
    // Mode 15 looks up the copy function, though the fills above must leave the destination alone
    // in it. The lookup by itself does not tell what a mode draws.
    EXPECT_EQ(getROPFunc(15), &DCCopyColor);
    EXPECT_EQ(getROPFunc(4), &DCNotColor);
    EXPECT_EQ(getROPFunc(12), &DCMergeNotColor);
}

// A clip rectangle's right and bottom are drawn; the request is reported whole.
TEST(RasterCore, ClipRectanglesIncludeTheirRightAndBottom)
{
    RecordingImage image(32, 32);
    gfxGraphicsRIP graphics;
    graphics.setForegroundColor(0xFFFFFF);
    // The first clip covers 21 x 21 pixels, 10 to 20 both ways. The second lies wholly right of
    // the 32-pixel image and must add nothing, neither pixels nor a second report.
    const DCRect clips[] = {{10, 10, 20, 20}, {40, 0, 50, 50}};
    graphics.makeClipRgn(2, clips);
    ASSERT_TRUE(DCRIP_FillRectangle(&image, &graphics, 0, 0, 31, 31));
    for (long y = 0; y < 32; ++y)
        for (long x = 0; x < 32; ++x) {
            const bool inside = x >= 10 && x <= 20 && y >= 10 && y <= 20;
            ASSERT_EQ(image.at(x, y), inside ? 0xFFFFFFFF : A) << x << "," << y;
        }
    ASSERT_EQ(image.invalidated.size(), 1u);
    EXPECT_EQ(image.invalidated[0].right, 32);
    EXPECT_EQ(image.invalidated[0].bottom, 32);
    EXPECT_FALSE(DCRIP_FillRectangle(nullptr, &graphics, 0, 0, 1, 1));
}

// A pattern without pixels, or one larger than its buffer (a window's size over the store's
// rows), counts as none; a mask smaller than the rectangle lets only its own pixels through.
TEST(RasterCore, PatternsAndMasksOutsideTheirBuffersAreNotRead)
{
    gfxGraphicsRIP graphics;
    graphics.setForegroundColor(0x0000FF);
    gfxSurfaceRIP empty;
    empty.createSurface(0, 0, 32);
    graphics.setPattern(&empty);
    RecordingImage image(4, 4);
    ASSERT_TRUE(DCRIP_FillRectangle(&image, &graphics, 0, 0, 3, 3));
    EXPECT_EQ(image.pixels(), std::vector<uint32_t>(16, A | 0x0000FF));

    graphics.setPattern(nullptr);
    // All mask pixels but (1, 1) let the colour through. Only three pixels of the 4 x 4 target are
    // drawn: the mask is not repeated beyond its 2 x 2 pixels.
    RecordingImage small(2, 2, A | 1);
    small.at(1, 1) = A;
    RecordingImage target(4, 4);
    const DCRect all{0, 0, 3, 3};
    ASSERT_TRUE(DCRIP_pushPixels(&target, &graphics, &small, &all));
    const uint32_t r = A | 0x0000FF;
    EXPECT_EQ(target.pixels(), (std::vector<uint32_t>{r, r, A, A, r, A, A, A, A, A, A, A, A, A, A, A}));
    EXPECT_FALSE(DCRIP_pushPixels(&target, &graphics, nullptr, &all));
}

// Draws through a surface bound to a window at (100, 50), so window coordinates must be shifted to
// reach the 400 x 300 store of session 31.
class RasterWindowTest : public ::testing::Test {
protected:
    RasterWindowTest()
    {
        // Right and bottom are included, which makes 400 x 300 pixels; store() relies on that
        // width.
        shell.sessions[31].screen = DCRect{0, 0, 399, 299};
        registry = GlobalData::getGlobalData();
        // Taken here and given back in the destructor, so the registry lives as long as the
        // fixture uses its session pointer.
        GlobalData::addRef(registry);
        session = registry->getSessionData(31);
        session->setBackingStore(new FakeBackingStore());
        session->createBackingStore(31);
        // Settles the area left invalid by creating the store, so that the box read later stems
        // from the test's own drawing.
        session->ProcessInvalidRect();
        window.init(31);
        window.setWindow(&frame);
    }
    ~RasterWindowTest() override { GlobalData::release(registry); }

    uint32_t store(long x, long y) { return session->getBackingStore()->getBits()[y * 400 + x]; }

    FakeRootWindowAccess shell;
    GlobalData* registry;
    SessionData* session;
    FakeWindow frame{100, 50, 40, 30};
    gfxSurfaceRIP window;
    gfxGraphicsRIP graphics;
};

// A window at (100, 50) of the store draws at the same place with a clip rectangle as without.
TEST_F(RasterWindowTest, AWindowDrawsAtItsPlaceWithAndWithoutClips)
{
    graphics.setForegroundColor(0x0000FF);
    ASSERT_TRUE(DCRIP_FillRectangle(&window, &graphics, 0, 0, 3, 3));
    graphics.setForegroundColor(0x00FF00);
    // In window coordinates: the second fill can change only window pixels 2 and 3 both ways,
    // store columns 102 and 103 and rows 52 and 53. The rest of the first fill must still show.
    const DCRect clip{2, 2, 10, 10};
    graphics.makeClipRgn(1, &clip);
    ASSERT_TRUE(DCRIP_FillRectangle(&window, &graphics, 0, 0, 3, 3));
    for (long y = 48; y < 56; ++y)
        for (long x = 98; x < 106; ++x) {
            uint32_t expected = 0xFFFFFFFF;
            if (x >= 100 && x <= 103 && y >= 50 && y <= 53)
                expected = x >= 102 && y >= 52 ? A | 0x00FF00 : A | 0x0000FF;
            ASSERT_EQ(store(x, y), expected) << x << "," << y;
        }
    EXPECT_EQ(session->getInvalidBox().left, 100);
    // Exclusive: window row 3 is store row 53, so the bottom is 54.
    EXPECT_EQ(session->getInvalidBox().bottom, 54);

    // Drawing beyond the window stays inside the store.
    graphics.makeClipRgn(0, nullptr);
    // Without clips the fill passes the window's own edges and reaches every corner of the store;
    // it is the store's size that bounds it.
    ASSERT_TRUE(DCRIP_FillRectangle(&window, &graphics, -500, -500, 5000, 5000));
    EXPECT_EQ(store(0, 0), A | 0x00FF00);
    EXPECT_EQ(store(399, 299), A | 0x00FF00);
}

// A store kept without pixels still has its size: nothing is drawn, the area is still reported.
TEST_F(RasterWindowTest, AStoreWithoutPixelsDrawsNothingButReports)
{
    // The flag is read when a store is created, so a second store has to be set and created after
    // it changes.
    shell.sessions[31].backingStore = false;
    session->setBackingStore(new FakeBackingStore());
    session->createBackingStore(31);
    ASSERT_EQ(session->getBackingStore()->getBits(), nullptr);
    session->ProcessInvalidRect();
    ASSERT_TRUE(DCRIP_FillRectangle(&window, &graphics, 0, 0, 3, 3));
    ASSERT_TRUE(DCRIP_breakLineIntoRects(&window, &graphics, 0, 0, 9, 2));
    EXPECT_EQ(session->getInvalidBox().left, 100);
    // The line's last column, 9, is store column 109, and the reported right is one past it.
    EXPECT_EQ(session->getInvalidBox().right, 110);
}

// Finds what was drawn by its differing from A, so the image must start as A and the colour must
// not be black.
std::set<std::pair<long, long>> drawnPixels(RecordingImage& image)
{
    std::set<std::pair<long, long>> drawn;
    for (long y = 0; y < image.getHeight(); ++y)
        for (long x = 0; x < image.getWidth(); ++x)
            if (image.at(x, y) != A)
                drawn.insert({x, y});
    return drawn;
}

TEST(RasterCore, LinesBreakIntoTheirSlices)
{
    gfxGraphicsRIP graphics;
    graphics.setForegroundColor(0xFFFFFF);
    struct Case {
        int x1, y1, x2, y2;
        std::vector<DCRect> slices;  // as reported, right and bottom exclusive
    };
    // The line to (9, 2) has 10 pixels on 3 rows, so the runs are 3, 4 and 3 with the odd pixel in
    // the middle. Drawn backwards it has the same slices in reverse order. The steep line to (1,
    // 2) has runs in columns, and a vertical line is one slice.
    const Case cases[] = {
        {0, 0, 0, 5, {{0, 0, 1, 6}}},
        {0, 0, 9, 2, {{0, 0, 3, 1}, {3, 1, 7, 2}, {7, 2, 10, 3}}},
        {9, 2, 0, 0, {{7, 2, 10, 3}, {3, 1, 7, 2}, {0, 0, 3, 1}}},
        {0, 0, 2, 1, {{0, 0, 2, 1}, {2, 1, 3, 2}}},
        {0, 0, 1, 2, {{0, 0, 1, 2}, {1, 2, 2, 3}}},
    };
    for (const Case& c : cases) {
        RecordingImage image(12, 12, A);
        ASSERT_TRUE(DCRIP_breakLineIntoRects(&image, &graphics, c.x1, c.y1, c.x2, c.y2));
        ASSERT_EQ(image.invalidated.size(), c.slices.size()) << c.x2 << "," << c.y2;
        for (size_t i = 0; i < c.slices.size(); ++i) {
            const DCRect& got = image.invalidated[i];
            const DCRect& want = c.slices[i];
            EXPECT_TRUE(got.left == want.left && got.top == want.top && got.right == want.right &&
                        got.bottom == want.bottom)
                << "line to " << c.x2 << "," << c.y2 << " slice " << i << ": " << got.left << "," << got.top << ","
                << got.right << "," << got.bottom;
        }
    }
}

// In all eight directions, and for the lengths whose runs the step rule lost: exactly one pixel
// per step of the longer axis, both ends drawn, the other coordinate moving by at most one per
// step towards the end, runs differing by at most one, and each slice reported as its pixels.
TEST(RasterCore, LinesAreOnePixelWideThroughBothEnds)
{
    gfxGraphicsRIP graphics;
    graphics.setForegroundColor(0xFFFFFF);
    const int ends[][2] = {{37, 24}, {27, 39}, {3, 26}, {16, 39}, {37, 16}, {24, 1}, {3, 12}, {17, 2},
                           {22, 21}, {21, 22}, {9, 39}, {39, 9}, {20, 39}, {39, 20}};
    struct Line {
        int x1, y1, x2, y2;
    };
    std::vector<Line> lines;
    for (const auto& end : ends)
        lines.push_back({20, 20, end[0], end[1]});
    lines.push_back({32, 12, 21, 29});  // (12, -8)-(1, 9) moved onto the image: n = 2 j
    for (const Line& line : lines) {
        RecordingImage image(40, 40, A);
        ASSERT_TRUE(DCRIP_breakLineIntoRects(&image, &graphics, line.x1, line.y1, line.x2, line.y2));
        const auto drawn = drawnPixels(image);
        const std::string what = "line to " + std::to_string(line.x2) + "," + std::to_string(line.y2);
        const long dx = std::abs(line.x2 - line.x1);
        const long dy = std::abs(line.y2 - line.y1);
        const bool xMajor = dy < dx;
        // Pixels along the longer axis, both ends counted: from (20, 20) to (37, 24) it is 17 + 1
        // = 18.
        const long n = std::max(dx, dy) + 1;
        // The count, together with a pixel found at each of the n steps below, leaves no room for
        // stray or doubled pixels.
        ASSERT_EQ(static_cast<long>(drawn.size()), n) << what;
        EXPECT_TRUE(drawn.count({line.x1, line.y1}) && drawn.count({line.x2, line.y2})) << what;

        const int majorStep = (xMajor ? line.x2 > line.x1 : line.y2 > line.y1) ? 1 : -1;
        const int minorStep = (xMajor ? line.y2 > line.y1 : line.x2 > line.x1) ? 1 : -1;
        long minor = xMajor ? line.y1 : line.x1;
        std::vector<long> runs{0};
        for (long i = 0; i < n; ++i) {
            const long major = (xMajor ? line.x1 : line.y1) + majorStep * i;
            auto at = [&](long m) { return xMajor ? std::make_pair(major, m) : std::make_pair(m, major); };
            // If the pixel is not on the current row or column, the line may move over once,
            // towards its end, and a new run starts; a second move in the same step fails. From
            // (20, 20) to (22, 21) the runs are 2 and 1.
            if (!drawn.count(at(minor))) {
                minor += minorStep;
                runs.push_back(0);
            }
            ASSERT_TRUE(drawn.count(at(minor))) << what << " step " << i;
            ++runs.back();
        }
        // Each row or column along the shorter axis has exactly one run; a horizontal or vertical
        // line has a single one.
        EXPECT_EQ(static_cast<long>(runs.size()), std::min(dx, dy) + 1) << what;
        const auto [shortest, longest] = std::minmax_element(runs.begin(), runs.end());
        EXPECT_LE(*longest - *shortest, 1) << what;

        // Slices are one pixel thick and end one past their last pixel, so their areas add up to
        // the pixel count unless some overlap or are too long.
        long reported = 0;
        for (const DCRect& slice : image.invalidated)
            reported += (slice.right - slice.left) * (slice.bottom - slice.top);
        EXPECT_EQ(reported, n) << what;
    }
}

// A line across the whole 32-bit plane walks only the slices that meet the image.
TEST(RasterCore, AHugeLineWalksOnlyTheSlicesOnTheSurface)
{
    gfxGraphicsRIP graphics;
    graphics.setForegroundColor(0xFFFFFF);
    RecordingImage image(16, 16, A);
    // The line has 2^32 pixels on 4 rows, 2^30 on each. Row 2 begins at -2^31 + 2 * 2^30 = 0, so
    // it alone crosses the image. The pixel count itself does not fit in 32 bits.
    ASSERT_TRUE(DCRIP_breakLineIntoRects(&image, &graphics, std::numeric_limits<int>::min(), 0,
                                         std::numeric_limits<int>::max(), 3));
    std::set<std::pair<long, long>> row2;
    for (long x = 0; x < 16; ++x)
        row2.insert({x, 2});
    EXPECT_EQ(drawnPixels(image), row2);
    EXPECT_LE(image.invalidated.size(), 4u);

    RecordingImage tall(16, 16, A);
    // The same along y, from the bottom up: two columns of 2^31 pixels each, so at most two slices
    // can be reported.
    ASSERT_TRUE(DCRIP_breakLineIntoRects(&tall, &graphics, 5, std::numeric_limits<int>::max(), 4,
                                         std::numeric_limits<int>::min()));
    EXPECT_LE(tall.invalidated.size(), 2u);
}

TEST(RasterCore, PixelFormatsAndComponents)
{
    EXPECT_EQ(getBPPfromFormat(0x35353531), 16);
    EXPECT_EQ(getBPPfromFormat(0x4C353535), 16);
    EXPECT_EQ(getBPPfromFormat(0x12345678), 32);
    EXPECT_EQ(getAlphafromFormat(0x52474241), 0xFFu);
    EXPECT_EQ(getAlphafromFormat(0x35353531), 0x0001u);
    EXPECT_EQ(getAlphafromFormat(0x12345678), 255u);
    // Every output starts at 7. An unknown format must leave all eight alone, which the sum of 8 *
    // 7 = 56 checks at once.
    unsigned int m0 = 7, m1 = 7, m2 = 7, alpha = 7;
    int s0 = 7, s1 = 7, s2 = 7, bits = 7;
    getColorDatafromFormat(0x12345678, &m0, &m1, &m2, &s0, &s1, &s2, &bits, &alpha);
    EXPECT_EQ(m0 + m1 + m2 + alpha + static_cast<unsigned int>(s0 + s1 + s2 + bits), 56u);
    getColorDatafromFormat(0x42475241, &m0, &m1, &m2, &s0, &s1, &s2, &bits, &alpha);
    EXPECT_EQ(m0, 0x00FF0000u);
    EXPECT_EQ(s0, 16);
    EXPECT_EQ(bits, 32);
    // The edges of the reduction: 7 still gives 0, and 15 is the first of these to give 1, as (15
    // + 1) / 8 - 1. The way back is (c + 1) * 8 - 1, so 1 gives 15 and 31 gives 255, with 0 kept
    // at 0.
    const unsigned int reduced[][2] = {{0, 0}, {6, 0}, {7, 0}, {15, 1}, {16, 1}, {128, 15}, {255, 31}};
    for (const auto& c : reduced)
        EXPECT_EQ(Color32To16(c[0]), c[1]) << c[0];
    EXPECT_EQ(Color16To32(0), 0u);
    EXPECT_EQ(Color16To32(1), 15u);
    EXPECT_EQ(Color16To32(31), 255u);
    // This format has its first and third colour bytes the other way round from the colour value,
    // and the pixel comes out opaque.
    EXPECT_EQ(DCFormatLayout(0x42475241).pixelOf(0x112233), 0xFF332211u);

    gfxColorMap map;
    map.setColorMasks(0xFF0000, 0xFF00, 0xFF);
    EXPECT_TRUE(map.IsRGB());
    EXPECT_FALSE(map.IsBGR());
    map.setColorMasks(0xFF, 0xFF00, 0xFF0000);
    EXPECT_TRUE(map.IsBGR());

    const uint32_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3 x 3
    const DCBlockRef block{reinterpret_cast<const unsigned char*>(pixels), 12, RGBA, 3, 3};
    // Takes columns 1 and 2 of rows 1 and 2. The copy is packed, with no gap from the 12-byte
    // stride, so four words hold it all.
    const DCRect corner{1, 1, 2, 2};
    auto copy = DCDuplicateBits(block, &corner);
    ASSERT_NE(copy, nullptr);
    uint32_t packed[4];
    std::memcpy(packed, copy.get(), sizeof packed);
    EXPECT_EQ(std::vector<uint32_t>(packed, packed + 4), (std::vector<uint32_t>{5, 6, 8, 9}));
    // One row of 40001 columns asked of a 3 x 3 block: the answer is null.
    const DCRect huge{0, 0, 40000, 0};
    EXPECT_EQ(DCDuplicateBits(block, &huge), nullptr);
}

std::string hex(const unsigned char* digest)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

// RFC 1321's test suite, digests as Python's hashlib gives them; each input also fed in pieces of
// 1, 7 and 63 bytes so that the block buffering counts.
// A block reference counts its columns in its format's pixels: two bytes for the 16-bit formats,
// four for every other code; a writable one reads as the same block.
TEST(RasterCore, BlockReferencesAddressPixelsByTheirFormat)
{
    unsigned char pixels[64] = {};
    struct Case {
        unsigned int format;
        long bytesPerPixel;
    };
    for (const Case c : {Case{DCFormat5551, 2}, Case{DCFormat1555, 2}, Case{RGBA, 4}, Case{0x12345678, 4}}) {
        // Three columns in a stride of 20 bytes leave padding in either pixel size, so a row
        // offset worked out from the width would miss. Pixel (2, 1) lies at byte 24 with two bytes
        // per pixel and at byte 28 with four.
        const DCMutableBlockRef block{pixels, 20, c.format, 3, 2};
        EXPECT_EQ(block.at(2, 1), pixels + 20 + 2 * c.bytesPerPixel) << std::hex << c.format;
        const DCBlockRef read = block;
        EXPECT_EQ(read.at(2, 1), block.at(2, 1));
        EXPECT_EQ(std::vector<long>({read.stride, read.width, read.height}), std::vector<long>({20, 3, 2}));
        EXPECT_EQ(read.format, c.format);
    }
}

TEST(RasterCore, MD5AgreesWithHashlib)
{
    // Bytes from 0 to 250, zeros among them, so the length has to come from the caller and not
    // from a terminator.
    std::string thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += static_cast<char>(i * 7 % 251);
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {thousand, "4b2f37fc49a134b17c7275fd04a1b7ac"},
    };
    for (const auto& [input, digest] : cases)
        for (size_t piece : {input.size() + 1, size_t{1}, size_t{7}, size_t{63}}) {
            MD5_CTX context;
            MD5Init(&context);
            for (size_t at = 0; at < input.size(); at += piece)
                MD5Update(&context, reinterpret_cast<const unsigned char*>(input.data()) + at,
                          std::min(piece, input.size() - at));
            unsigned char out[16];
            MD5Final(out, &context);
            EXPECT_EQ(hex(out), digest) << input.size() << " bytes in pieces of " << piece;
        }
}

} // namespace
