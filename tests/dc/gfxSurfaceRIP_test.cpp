#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dc/GlobalData.h"
#include "dc/RIP/gfxColorMap.h"
#include "dc/RIP/gfxLZWDeCmp.h"
#include "dc/RIP/gfxSurfaceCache.h"
#include "dc/RIP/gfxSurfaceRIP.h"
#include "dc/SessionData.h"
#include "tests/dc/fakes/DisplayFakes.h"
#include "tests/dc/support/BmpFixture.h"

namespace {

std::vector<uint32_t> pixelsOf(gfxSurfaceRIP& surface)
{
    unsigned int format = 0;
    long stride = 0;
    const unsigned char* bits = surface.getBits(&format, &stride);
    EXPECT_EQ(format, 0x41424752u);
    EXPECT_EQ(stride, 4 * surface.getWidth());
    std::vector<uint32_t> out(static_cast<size_t>(surface.getWidth() * surface.getHeight()));
    if (bits != nullptr)
        std::memcpy(out.data(), bits, out.size() * 4);
    return out;
}

gfxColorMap paletteOf(const std::vector<unsigned int>& colors)
{
    gfxColorMap map;
    map.setColors(colors.size(), colors.data(), 0);
    return map;
}

// Every file is decoded as the host would send it and compared pixel by pixel with ImageMagick's
// own decoding; drawn pixels are opaque.
TEST(SurfaceDecoding, AgreesWithImageMagickOnItsFiles)
{
    for (const char* name : {"bits1", "bits4", "bits8", "bits24", "bits32", "rle8", "rle8-absolute", "rle4"}) {
        const BmpFixture f = loadBmpFixture(name);
        gfxColorMap map = paletteOf(f.palette);
        gfxSurfaceRIP surface;
        ASSERT_TRUE(surface.createDefinedSurface(f.width, f.height, f.data.size(), f.bitsPerPixel, f.compression,
                                                 &map, f.data.data()))
            << name;
        ASSERT_EQ(f.rgba.size(), static_cast<size_t>(f.width * f.height * 4)) << name;
        const std::vector<uint32_t> pixels = pixelsOf(surface);
        int mismatches = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t expected = f.rgba[4 * i] | f.rgba[4 * i + 1] << 8 | f.rgba[4 * i + 2] << 16 | 0xFF000000u;
            if (pixels[i] != expected && mismatches++ < 3)
                ADD_FAILURE() << name << " pixel " << i % f.width << "," << i / f.width << ": " << std::hex
                              << pixels[i] << " instead of " << expected;
        }
        EXPECT_EQ(mismatches, 0) << name;
        EXPECT_EQ(surface.isMono(), f.bitsPerPixel == 1) << name;
    }
}

struct Decoded {
    long width;
    long height;
    long bits;
    int compression;
    std::vector<unsigned char> data;
    std::vector<uint32_t> expected;
};

// Palette for the small cases: index i is colour 0x10 * (i + 1) in red.
const std::vector<unsigned int> smallPalette = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};

void expectDecodes(const Decoded& c, const char* what)
{
    gfxColorMap map = paletteOf(smallPalette);
    gfxSurfaceRIP surface;
    ASSERT_TRUE(surface.createDefinedSurface(c.width, c.height, c.data.size(), c.bits, c.compression, &map,
                                             c.data.data()))
        << what;
    EXPECT_EQ(pixelsOf(surface), c.expected) << what;
}

constexpr uint32_t O = 0xFF000000;  // opaque black, what a missing palette entry gives

TEST(SurfaceDecoding, RowOrderBitLayoutsAndRunCodesPerDepth)
{
    const Decoded cases[] = {
        // 24 bits, 2 x 2: a positive height stores the bottom row first, a negative one the top.
        {2, 2, 24, 0, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0},
         {O | 0x070809, O | 0x0A0B0C, O | 0x010203, O | 0x040506}},
        {2, -2, 24, 0, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0},
         {O | 0x010203, O | 0x040506, O | 0x070809, O | 0x0A0B0C}},
        // 16 bits: 0x7FFF is white in five-bit steps, red in the high bits.
        {2, 1, 16, {}, {0xFF, 0x7F, 0x00, 0x7C}, {0xFFF8F8F8, O | 0x0000F8}},
        // 1 bit, width 9: two bytes and padding; pixel 9 is bit 7 of the second byte.
        {9, 1, 1, 0, {0xAA, 0x80, 0, 0}, {O | 0xFFFFFF, O, O | 0xFFFFFF, O, O | 0xFFFFFF, O, O | 0xFFFFFF, O, O | 0xFFFFFF}},
        // 4 bits with an odd width takes the high nibble of the last byte.
        {3, 1, 4, 0, {0x01, 0x27, 0, 0}, {O | 0x10, O | 0x20, O | 0x30}},
        // RLE8: three pixels of index 5, end of line (the picture is done), the fourth stays 0.
        {4, 1, 8, 2, {3, 5, 0, 0, 0, 1}, {O | 0x60, O | 0x60, O | 0x60, 0}},
        // RLE4: a delta to column 2 of the bottom row, then a run of 5 that goes on at the start
        // of the row above.
        {4, 2, 4, 1, {0, 2, 2, 0, 5, 0x12, 0, 1}, {O | 0x20, O | 0x30, O | 0x20, 0, 0, 0, O | 0x20, O | 0x30}},
        // A row filled to its end, then a delta of one column: the delta counts from the start of
        // the row above. ImageMagick decodes these bytes, as an RLE4 file, the same way.
        {4, 2, 4, 1, {4, 0x12, 0, 2, 1, 0, 1, 0x33, 0, 1}, {0, O | 0x40, 0, 0, O | 0x20, O | 0x30, O | 0x20, O | 0x30}},
        // A row filled to its end and closed by an end of line goes on at the row above, not the
        // one above that; RLE8 the same.
        {4, 2, 4, 1, {4, 0x12, 0, 0, 1, 0x33, 0, 1}, {O | 0x40, 0, 0, 0, O | 0x20, O | 0x30, O | 0x20, O | 0x30}},
        {4, 2, 8, 2, {4, 1, 0, 0, 1, 2, 0, 1}, {O | 0x30, 0, 0, 0, O | 0x20, O | 0x20, O | 0x20, O | 0x20}},
        // RLE8 absolute run of three with its padding byte, then a run.
        {5, 1, 8, 2, {0, 3, 1, 2, 3, 0, 2, 4, 0, 1}, {O | 0x20, O | 0x30, O | 0x40, O | 0x50, O | 0x50}},
    };
    for (const Decoded& c : cases)
        expectDecodes(c, "case");
}

// Data that lies about the picture: runs and deltas past the edges, indexes past the palette, too
// few bytes. Nothing is written outside the picture and the rest stays 0.
TEST(SurfaceDecoding, HostileDataStaysInsideThePicture)
{
    const Decoded cases[] = {
        {2, 1, 8, 2, {200, 1, 0, 1}, {O | 0x20, O | 0x20}},                         // run past the row
        {2, 2, 8, 2, {0, 2, 250, 0, 1, 0, 0, 2, 0, 9, 1, 1}, {0, 0, 0, 0}},        // deltas outside
        {2, 1, 8, 2, {2, 77, 0, 1}, {O, O}},                                        // index past the palette
        {3, 1, 8, 2, {0, 255, 1, 2}, {O | 0x20, O | 0x30, 0}},                      // absolute run cut short
        {3, 1, 4, 1, {0, 201, 0x12}, {O | 0x20, O | 0x30, 0}},                      // RLE4 absolute cut short
        {2, 2, 8, 2, {2}, {0, 0, 0, 0}},                                            // half a pair
        {2, -2, 8, 2, {2, 1, 0, 1}, {0, 0, 0, 0}},                                  // RLE needs a positive height
        {2, 2, 8, 0, {1, 2, 0, 0, 3}, {0, 0, O | 0x20, O | 0x30}},                  // rows beyond the data stay 0
        {3, 1, 24, 0, {1, 2, 3, 4, 5, 6}, {0, 0, 0}},                               // a row needs all its pixels
    };
    for (const Decoded& c : cases)
        expectDecodes(c, "hostile case");

    // No colour map: indexed pixels are opaque black.
    gfxSurfaceRIP surface;
    const unsigned char data[] = {1, 0, 0, 0};
    ASSERT_TRUE(surface.createDefinedSurface(1, 1, 4, 8, 0, nullptr, data));
    EXPECT_EQ(pixelsOf(surface), std::vector<uint32_t>{O});
}

TEST(SurfaceDecoding, LzwImagesDecodeThenFollowTheirDepth)
{
    // A 3 x 2 image at 8 bits (rows of 4 bytes, bottom first) in LZW codes: 1 2 3 0 4 5 0 0.
    const std::vector<int> codes = {1, 2, 3, 0, 4, 5, 0, 0, 258};
    std::vector<unsigned char> data((codes.size() * 9 + 7) / 8, 0);
    size_t bit = 0;
    for (int code : codes)
        for (int i = 0; i < 9; ++i, ++bit)
            if (code >> i & 1)
                data[bit / 8] |= static_cast<unsigned char>(1 << (bit % 8));
    gfxColorMap map = paletteOf(smallPalette);
    gfxSurfaceRIP surface;
    ASSERT_TRUE(surface.createDefinedSurface(3, 2, data.size(), 8, 4, &map, data.data()));
    EXPECT_EQ(pixelsOf(surface), (std::vector<uint32_t>{O | 0x50, O | 0x60, O | 0x10, O | 0x20, O | 0x30, O | 0x40}));

    // A failed decompression makes no pixels, and a short body holds no more than it decodes to.
    const unsigned char broken[] = {0x41, 0x0A, 0x04};  // 'A', then code 261 with 259 free
    gfxSurfaceRIP failed;
    EXPECT_FALSE(failed.createDefinedSurface(2, 1, sizeof broken, 8, 4, &map, broken));
    EXPECT_FALSE(failed.IsImage());
    EXPECT_EQ(failed.getWidth(), 0);
    EXPECT_EQ(failed.getBits(nullptr, nullptr), nullptr);
    gfxLZWDeCmp decoder;
    std::vector<unsigned char> decoded;
    EXPECT_TRUE(decoder.decompress(data.data(), data.size(), size_t{1} << 28, decoded));
    EXPECT_EQ(decoded, (std::vector<unsigned char>{1, 2, 3, 0, 4, 5, 0, 0}));
    EXPECT_LE(decoded.capacity(), 64u);
}

TEST(Surface, BlankSurfacesAndSizesTheyCannotHold)
{
    gfxSurfaceRIP surface;
    EXPECT_TRUE(surface.createSurface(3, -2, 1));
    EXPECT_TRUE(surface.IsImage());
    EXPECT_TRUE(surface.isMono());
    EXPECT_EQ(surface.getHeight(), 2);
    EXPECT_EQ(pixelsOf(surface), std::vector<uint32_t>(6, 0xFF000000));

    gfxSurfaceRIP empty;
    EXPECT_TRUE(empty.createSurface(0, 5, 32));
    EXPECT_FALSE(empty.IsImage());
    unsigned int format = 0;
    long stride = 0;
    EXPECT_EQ(empty.getBits(&format, &stride), nullptr);

    for (long w : {-1L, 40000L, 10000L}) {
        gfxSurfaceRIP big;
        EXPECT_FALSE(big.createSurface(w, 10000, 32)) << w;
        EXPECT_FALSE(big.IsImage()) << w;
        EXPECT_FALSE(big.createDefinedSurface(w, 10000, 0, 24, 0, nullptr, nullptr)) << w;
    }
}

TEST(Lzw, StreamsOfThePythonEncoder)
{
    for (const char* name : {"lzw-text", "lzw-kwkwk", "lzw-reset", "lzw-full"}) {
        const std::vector<unsigned char> coded = loadDataFile(std::string(name) + ".lzw");
        const std::vector<unsigned char> raw = loadDataFile(std::string(name) + ".raw");
        std::vector<unsigned char> out(raw.size() + 16, 0xEE);
        gfxLZWDeCmp decoder;
        ASSERT_TRUE(decoder.giBitmapDecompressLZW1(coded.data(), coded.size(), out.data(), out.size())) << name;
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), out.begin())) << name;
        EXPECT_EQ(out[raw.size()], 0xEE) << name;

        // Less room than the data needs: the rest is dropped, the stream still ends properly.
        std::vector<unsigned char> small(raw.size() / 2 + 4, 0);
        small.back() = 0xEE;
        ASSERT_TRUE(decoder.giBitmapDecompressLZW1(coded.data(), coded.size(), small.data(), small.size() - 1));
        EXPECT_TRUE(std::equal(small.begin(), small.end() - 1, raw.begin())) << name;
        EXPECT_EQ(small.back(), 0xEE) << name;

        // Without its end code the data does not end properly.
        EXPECT_FALSE(decoder.giBitmapDecompressLZW1(coded.data(), coded.size() - 2, out.data(), out.size()))
            << name;
    }
}

TEST(Lzw, MalformedCodeStreams)
{
    struct Case {
        std::vector<int> codes;  // 9 bits each unless widened by 256
        bool ok;
        const char* what;
    } const cases[] = {
        {{258}, true, "only the end code"},
        {{65, 261}, false, "two above the next free code"},
        {{65, 259, 258}, true, "the next free code itself"},
        {{300, 258}, false, "a first code that is no single byte"},
        {{65, 257, 66, 258}, true, "a reset starts with a first code again"},
        {{256, 256, 256, 256, 256, 256, 256, 256, 258}, false, "wider than 16 bits"},
        {{256, 256, 256, 256, 256, 256, 256, 0xFFFF}, true, "sixteen set bits end the data"},
        {{65}, false, "no end code"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> data(64, 0);
        size_t bit = 0;
        int width = 9;
        for (int code : c.codes) {
            for (int i = 0; i < width; ++i, ++bit)
                if (code >> i & 1)
                    data[bit / 8] |= static_cast<unsigned char>(1 << (bit % 8));
            if (code == 256)
                ++width;
        }
        data.resize((bit + 7) / 8);
        unsigned char out[16];
        gfxLZWDeCmp decoder;
        EXPECT_EQ(decoder.giBitmapDecompressLZW1(data.data(), data.size(), out, sizeof out), c.ok) << c.what;
    }
    gfxLZWDeCmp decoder;
    const unsigned char end[] = {0x02, 0x01};
    EXPECT_TRUE(decoder.giBitmapDecompressLZW1(end, 2, nullptr, 0));
}

TEST(ColorMap, GrowsToTheHighestEntryWritten)
{
    gfxColorMap map;
    const unsigned int two[] = {0x123456, 0x654321};
    EXPECT_TRUE(map.setColors(2, two, 254));
    ASSERT_EQ(map.getCount(), 256u);
    EXPECT_EQ(map.getColors()[0], 0u);
    EXPECT_EQ(map.getColors()[254], 0x123456u);
    EXPECT_EQ(map.getColors()[255], 0x654321u);
    EXPECT_FALSE(map.setColors(2, two, 0xFFFFFFFFFFFFFFFFul));
    EXPECT_FALSE(map.setColors(gfxColorMap::MaxColors + 1, two, 0));
    EXPECT_EQ(map.getCount(), 256u);
    map.setColorMasks(0xFF0000, 0xFF00, 0xFF);
    EXPECT_EQ(map.getCount(), 0u);
    EXPECT_EQ(map.getColors(), nullptr);
    EXPECT_EQ(map.getRMask(), 0xFF0000u);
}

TEST(SurfaceCache, RebuildsTheSurfaceFromItsCopyOfTheData)
{
    std::vector<unsigned char> data = {3, 5, 0, 1};
    gfxSurfaceCache entry(3, 1, data.size(), 8, 2, data.data(), true);
    data.assign(data.size(), 0);
    gfxColorMap map = paletteOf(smallPalette);
    gfxSurfaceRIP surface;
    EXPECT_TRUE(entry.createSurface(&surface, &map));
    EXPECT_EQ(pixelsOf(surface), (std::vector<uint32_t>(3, O | 0x60)));
    EXPECT_TRUE(entry.isUsed());
    EXPECT_EQ(entry.getDigest()[15], 0);
}

class WindowSurfaceTest : public ::testing::Test {
protected:
    WindowSurfaceTest()
    {
        shell.sessions[21].screen = DCRect{-100, -20, 700, 580};
        registry = GlobalData::getGlobalData();
        GlobalData::addRef(registry);
        session = registry->getSessionData(21);
        session->setBackingStore(new FakeBackingStore());
        session->createBackingStore(21);
        session->ProcessInvalidRect();
        window.init(21);
        window.setWindow(&frame);
        screen.init(21);
        screen.createTopLevelSurface();
    }
    ~WindowSurfaceTest() override { GlobalData::release(registry); }

    FakeRootWindowAccess shell;
    GlobalData* registry;
    SessionData* session;
    FakeWindow frame{50, 30, 200, 100};
    gfxSurfaceRIP window;
    gfxSurfaceRIP screen;
};

TEST_F(WindowSurfaceTest, WindowsAndTheScreenDrawIntoTheBackingStore)
{
    EXPECT_TRUE(window.IsWindow());
    EXPECT_FALSE(window.IsScreen());
    EXPECT_EQ(frame.getDrawingSurface(), &window);
    EXPECT_EQ(window.getWidth(), 200);
    EXPECT_EQ(window.getHeight(), 100);
    EXPECT_EQ(screen.getWidth(), 800);
    EXPECT_EQ(screen.getHeight(), 600);

    long x, y;
    window.getOffset(&x, &y);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 50);
    screen.getOffset(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 20);

    unsigned int format;
    long stride;
    auto* store = session->getBackingStore();
    EXPECT_EQ(window.getBits(&format, &stride), reinterpret_cast<unsigned char*>(store->getBits()));
    EXPECT_EQ(stride, 4 * 801);
    EXPECT_EQ(screen.getBits(&format, &stride), reinterpret_cast<unsigned char*>(store->getBits()));

    // Framed: a window's area moves by its position into the session's box; the screen's does not.
    window.addInvalidRect(0, 0, 10, 10);
    EXPECT_EQ(session->getInvalidBox().left, 50);
    EXPECT_EQ(session->getInvalidBox().bottom, 40);
    session->ProcessInvalidRect();
    screen.addInvalidRect(1, 2, 3, 4);
    EXPECT_EQ(session->getInvalidBox().right, 3);
    EXPECT_TRUE(frame.invalidated.empty());

    // Loose windows: the window itself is told.
    shell.sessions[21].loose = true;
    window.addInvalidRect(1, 2, 3, 4);
    ASSERT_EQ(frame.invalidated.size(), 1u);
    EXPECT_EQ(frame.invalidated[0].right, 3);

    window.setScreenBltState(false);
    EXPECT_EQ(frame.doneMoving, 0);
    window.setScreenBltState(true);
    EXPECT_EQ(frame.doneMoving, 1);
    EXPECT_TRUE(window.allowDestFromScreen());
}

TEST_F(WindowSurfaceTest, WithoutItsSessionAWindowHasNoPixels)
{
    registry->removeSessionData(21);
    unsigned int format = 7;
    long stride = 7;
    EXPECT_EQ(window.getBits(&format, &stride), nullptr);
    EXPECT_EQ(format, 7u);
    EXPECT_EQ(screen.getWidth(), 0);
}

} // namespace
