#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dc/RIP/DCDrawText.h"
#include "dc/RIP/gfxFontClientRIP.h"
#include "dc/RIP/gfxGraphicsRIP.h"
#include "tests/dc/support/RasterFixtures.h"

namespace {

constexpr uint32_t A = 0xFF000000;
constexpr uint32_t Fore = A | 0x0000FF;
constexpr uint32_t Back = A | 0x00FF00;

void put32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// One glyph set record as the host sends it: the header, then rows padded to 32 bits.
void record(std::vector<unsigned char>& out, uint32_t id, uint32_t width, int32_t height, uint32_t ascent,
            uint32_t left, uint32_t advance, const std::vector<std::vector<unsigned char>>& rows)
{
    for (uint32_t v : {id, width, static_cast<uint32_t>(height), ascent, left, advance})
        put32(out, v);
    for (auto row : rows) {
        row.resize((width + 31) / 32 * 4, 0);
        out.insert(out.end(), row.begin(), row.end());
    }
}

struct TextFixture {
    gfxFontClientRIP glyphs;
    gfxGraphicsRIP graphics;

    TextFixture()
    {
        glyphs.initializeGlyphCache(1024);
        std::vector<unsigned char> data;
        record(data, 1, 10, 1, 0, 0, 12, {{0xFF, 0xC0}});        // ten pixels in a row
        record(data, 2000, 8, 1, 0, 0, 8, {{0xFF}});              // outside the table: passed over
        record(data, 2, 3, 2, 1, 1, 4, {{0xA0}, {0x40}});         // X-ish, ascent 1, left offset 1
        record(data, 3, 1, 3, 5, 0, 1, {{0x80}, {0x80}, {0x80}}); // ascent above the image
        glyphs.setGlyphs(4, data.data(), data.size());
        graphics.setForegroundColor(Fore & 0xFFFFFF);
        graphics.setBackgroundColor(Back & 0xFFFFFF);
    }

    // The drawn pixels of a w x h image as a picture: '#' foreground, '.' background, ' ' untouched.
    std::vector<std::string> draw(long w, long h, std::vector<unsigned int> ids, std::vector<int> xs,
                                  std::vector<int> ys, DCRect rect)
    {
        RecordingImage image(w, h);
        DCRIP_DrawText(&image, &graphics, &glyphs, ids.size(), ids.data(), 0, nullptr, xs.size(), xs.data(),
                       ys.size(), ys.data(), &rect);
        std::vector<std::string> rows;
        for (long y = 0; y < h; ++y) {
            std::string row;
            for (long x = 0; x < w; ++x)
                row += image.at(x, y) == Fore ? '#' : image.at(x, y) == Back ? '.' : ' ';
            rows.push_back(row);
        }
        return rows;
    }
};

TEST(TextDrawing, GlyphsComposeAtTheirPositions)
{
    TextFixture f;
    EXPECT_EQ(f.glyphs.glyph(2000), nullptr);
    ASSERT_NE(f.glyphs.glyph(3), nullptr);  // stored after the passed-over record

    // Ten consecutive pixels, opaque background over the whole rectangle.
    EXPECT_EQ(f.draw(12, 2, {1}, {1}, {0}, DCRect{0, 0, 11, 1}),
              (std::vector<std::string>{".##########.", "............"}));
    // Overlapping glyphs combine; transparent mode leaves the rest.
    f.graphics.setBackgroundMode(2);
    EXPECT_EQ(f.draw(4, 2, {2, 2}, {0, 1}, {1, 1}, DCRect{0, 0, 3, 1}),
              (std::vector<std::string>{"####", " ## "}));
}

TEST(TextDrawing, ChainedPositions)
{
    TextFixture f;
    f.graphics.setBackgroundMode(2);
    // Glyph 1 at 0 (advance 12, left 0); glyph 2 at 0 + 12 - 0 + 1 = 13, rows y - 1 and y.
    EXPECT_EQ(f.draw(17, 2, {1, 2}, {0}, {1}, DCRect{0, 0, 16, 1}),
              (std::vector<std::string>{"             # # ", "##########    #  "}));
}

// An x count of 2 with 5 glyphs: glyphs 2 to 4 keep the pen of glyph 1; an ascent above the image
// and glyphs beyond it are cut off at its edges.
TEST(TextDrawing, PositionsOnlyWhereSentAndGlyphsClippedToTheImage)
{
    TextFixture f;
    f.graphics.setBackgroundMode(2);
    EXPECT_EQ(f.draw(8, 2, {3, 3, 3, 3, 3}, {0, 5}, {4}, DCRect{0, 0, 7, 1}),
              (std::vector<std::string>{"#    #  ", "#    #  "}));
    EXPECT_EQ(f.draw(4, 3, {1, 3}, {2, 9}, {0, 6}, DCRect{0, 0, 3, 2}),
              (std::vector<std::string>{"  ##", "    ", "    "}));
}

// A text rectangle 2^32 wide starting left of the surface: only the visible part is composed, with
// the image aligned to the rectangle.
TEST(TextDrawing, AHugeRectangleComposesOnlyItsVisiblePart)
{
    TextFixture f;
    const long left = -(1L << 31) + 2;
    const auto rows = f.draw(6, 1, {1}, {std::numeric_limits<int>::max() - 1}, {0}, DCRect{left, 0, 1L << 32, 0});
    EXPECT_EQ(rows, (std::vector<std::string>{"######"}));
}

// A record of height 0 or less holds no rows: the records after it are stored, and it draws
// nothing.
TEST(TextDrawing, RecordsOfNoPositiveHeightHoldNoRows)
{
    for (int32_t height : {0, -1, -3, std::numeric_limits<int32_t>::min()}) {
        gfxFontClientRIP glyphs;
        glyphs.initializeGlyphCache(8);
        std::vector<unsigned char> data;
        record(data, 1, 16, height, 0, 0, 8, {});
        record(data, 2, 8, 1, 0, 0, 8, {{0xFF}});
        record(data, 3, 8, 2, 0, 0, 8, {{0x81}, {0x42}});
        glyphs.setGlyphs(3, data.data(), data.size());
        ASSERT_NE(glyphs.glyph(1), nullptr) << height;
        EXPECT_TRUE(glyphs.glyph(1)->bitmap.empty()) << height;
        ASSERT_NE(glyphs.glyph(2), nullptr) << height;
        EXPECT_EQ(glyphs.glyph(2)->bitmap, (std::vector<unsigned char>{0xFF, 0, 0, 0})) << height;
        ASSERT_NE(glyphs.glyph(3), nullptr) << height;
        EXPECT_EQ(glyphs.glyph(3)->bitmap, (std::vector<unsigned char>{0x81, 0, 0, 0, 0x42, 0, 0, 0})) << height;
    }
}

// Records that do not fit in the data end the walk; huge widths do not overflow.
TEST(TextDrawing, GlyphRecordsThatDoNotFitEndTheWalk)
{
    gfxFontClientRIP glyphs;
    glyphs.initializeGlyphCache(8);
    glyphs.initializeGlyphCache(2);
    std::vector<unsigned char> data;
    record(data, 1, 8, 1, 0, 0, 8, {{0xFF}});
    record(data, 2, 0xFFFFFFFF, 0x7FFFFFFF, 0, 0, 8, {});
    record(data, 3, 8, 1, 0, 0, 8, {{0xFF}});
    glyphs.setGlyphs(3, data.data(), data.size());
    EXPECT_NE(glyphs.glyph(1), nullptr);
    EXPECT_EQ(glyphs.glyph(2), nullptr);
    EXPECT_EQ(glyphs.glyph(3), nullptr);
    std::vector<unsigned char> last;
    record(last, 7, 8, 1, 0, 0, 8, {{0xFF}});
    glyphs.setGlyphs(1, last.data(), last.size());
    EXPECT_NE(glyphs.glyph(7), nullptr);  // the table kept its first size, 8
    std::vector<unsigned char> cut;
    record(cut, 4, 16, 2, 0, 0, 8, {{1, 2}, {3, 4}});
    cut.pop_back();
    glyphs.setGlyphs(1, cut.data(), cut.size());
    EXPECT_EQ(glyphs.glyph(4), nullptr);
}

} // namespace
