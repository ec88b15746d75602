#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Components/Clipboard/ClipboardBitmap.h"
#include "tests/support/Tools.h"

namespace {

using clipboard::BitmapHeaderSize;

std::uint64_t little(std::vector<unsigned char> const& bytes, size_t at, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + static_cast<size_t>(i)];
    return value;
}

void put(std::vector<unsigned char>& bytes, size_t at, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

// The host's bitmap with the given header values, colour table (4 bytes an entry, placed right
// after the header) and pixel rows at rowsAt.
std::vector<unsigned char> hostBitmap(std::int64_t width, std::int64_t height, int bits, std::uint64_t coloursUsed,
                                      std::vector<unsigned char> const& table, size_t rowsAt,
                                      std::vector<unsigned char> const& rows)
{
    std::vector<unsigned char> dib(rowsAt + rows.size(), 0);
    put(dib, 0, BitmapHeaderSize, 8);
    put(dib, 8, static_cast<std::uint64_t>(width), 8);
    put(dib, 16, static_cast<std::uint64_t>(height), 8);
    put(dib, 24, 1, 2);
    put(dib, 26, static_cast<std::uint64_t>(bits), 2);
    put(dib, 40, rows.size(), 8);
    put(dib, 64, coloursUsed, 8);
    std::copy(table.begin(), table.end(), dib.begin() + BitmapHeaderSize);
    std::copy(rows.begin(), rows.end(), dib.begin() + static_cast<long>(rowsAt));
    return dib;
}

// A BMP file's pieces, as ImageMagick wrote them.
struct BmpFile {
    int width = 0;
    int height = 0;
    int bits = 0;
    std::uint64_t coloursUsed = 0;
    std::vector<unsigned char> table;
    std::vector<unsigned char> rows;
};

BmpFile parseBmp(std::vector<unsigned char> const& file)
{
    BmpFile bmp;
    size_t rowsAt = little(file, 10, 4);
    size_t infoSize = little(file, 14, 4);
    bmp.width = static_cast<int>(little(file, 18, 4));
    bmp.height = static_cast<int>(static_cast<std::int32_t>(little(file, 22, 4)));
    bmp.bits = static_cast<int>(little(file, 28, 2));
    bmp.coloursUsed = little(file, 46, 4);
    bmp.table.assign(file.begin() + 14 + static_cast<long>(infoSize), file.begin() + static_cast<long>(rowsAt));
    bmp.rows.assign(file.begin() + static_cast<long>(rowsAt), file.end());
    return bmp;
}

// The host's layout of the same picture: its pixel rows begin 8 bytes a colour after the header
// (or 16, 128, 2048 for the full tables of 1, 4 and 8 bits).
std::vector<unsigned char> hostFormOf(BmpFile const& bmp)
{
    size_t tableBytes = 0;
    if (bmp.bits == 1)
        tableBytes = 16;
    else if (bmp.bits <= 8)
        tableBytes = bmp.coloursUsed != 0 ? 8 * bmp.coloursUsed : (bmp.bits == 4 ? 128 : 2048);
    return hostBitmap(bmp.width, bmp.height, bmp.bits, bmp.coloursUsed, bmp.table, BitmapHeaderSize + tableBytes,
                      bmp.rows);
}

std::vector<unsigned char> rgbaByImageMagick(std::string const& path)
{
    return toolOutput({"convert", path, "-depth", "8", "rgba:-"});
}

TEST(ClipboardBitmap, HostBitmapsDecodeAsImageMagickDecodesTheSameFile)
{
    ScratchDirectory scratch;
    struct Case {
        char const* size;
        char const* type;
        int bits;
    };
    for (Case c : {Case{"7x5", "TrueColor", 24}, Case{"3x40", "Palette", 8}, Case{"7x5", "Palette", 4},
                   Case{"13x3", "Bilevel", 1}}) {
        std::string path = scratch.path(std::string(c.type) + std::to_string(c.bits) + ".bmp");
        toolOutput({"convert", "-size", c.size, "gradient:red-blue", "-type", c.type, "-compress", "None", "BMP3:" + path});
        std::vector<unsigned char> file = readFileBytes(path);
        BmpFile bmp = parseBmp(file);
        ASSERT_EQ(bmp.bits, c.bits) << c.type;
        if (c.bits == 1) {
            // Our 1-bit rule ignores the table (a set bit is white): give ImageMagick the table
            // that says the same.
            std::vector<unsigned char> blackWhite = {0, 0, 0, 0, 255, 255, 255, 0};
            std::copy(blackWhite.begin(), blackWhite.end(), file.begin() + 54);
            writeFileBytes(path, file);
            bmp = parseBmp(file);
        }
        PasteboardImage image;
        ASSERT_TRUE(clipboard::Clipboard_DIBToIMG(hostFormOf(bmp), image)) << c.type;
        EXPECT_EQ(image.width, bmp.width);
        EXPECT_EQ(image.height, bmp.height);
        EXPECT_EQ(image.rgba, rgbaByImageMagick(path)) << c.type << " " << c.bits;
    }
}

TEST(ClipboardBitmap, PicturesGoToTheHostAsBitmapsImageMagickReads)
{
    ScratchDirectory scratch;
    PasteboardImage image;
    image.width = 3;
    image.height = 2;
    image.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,  //
                  10, 20, 30, 255, 200, 100, 50, 255, 255, 255, 255, 0};
    std::vector<unsigned char> dib = clipboard::imageToDib(image);
    ASSERT_EQ(dib.size(), BitmapHeaderSize + 24);
    EXPECT_EQ(little(dib, 0, 8), 80u);
    EXPECT_EQ(little(dib, 8, 8), 3u);
    EXPECT_EQ(little(dib, 16, 8), 2u);
    EXPECT_EQ(little(dib, 24, 2), 1u);
    EXPECT_EQ(little(dib, 26, 2), 32u);
    EXPECT_EQ(little(dib, 40, 8), 24u);
    // The bottom row first, blue green red spare; the transparent pixel is drawn over black.
    EXPECT_EQ(std::vector<unsigned char>(dib.begin() + 80, dib.begin() + 92),
              (std::vector<unsigned char>{30, 20, 10, 0, 50, 100, 200, 0, 0, 0, 0, 0}));

    // The same rows in a BMP file: ImageMagick sees the picture.
    std::vector<unsigned char> file(54 + (dib.size() - 80), 0);
    file[0] = 'B';
    file[1] = 'M';
    put(file, 2, 54 + 24, 4);
    put(file, 10, 54, 4);
    put(file, 14, 40, 4);
    put(file, 18, 3, 4);
    put(file, 22, 2, 4);
    put(file, 26, 1, 2);
    put(file, 28, 32, 2);
    put(file, 34, 24, 4);
    std::copy(dib.begin() + 80, dib.end(), file.begin() + 54);
    std::string path = scratch.path("ours.bmp");
    writeFileBytes(path, file);
    std::vector<unsigned char> rgb = toolOutput({"convert", path, "-depth", "8", "rgb:-"});
    EXPECT_EQ(rgb, (std::vector<unsigned char>{255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 100, 50, 0, 0, 0}));

    PasteboardImage back;
    ASSERT_TRUE(clipboard::Clipboard_DIBToIMG(dib, back));
    EXPECT_EQ(back.rgba[4 * 4], 200);
}

TEST(ClipboardBitmap, HostBitmapPixelsAndColourTableOffsets)
{
    // A 16-bit pixel stored as 0x7C 0x00 is pure red.
    PasteboardImage red;
    ASSERT_TRUE(clipboard::Clipboard_DIBToIMG(hostBitmap(1, 1, 16, 0, {}, BitmapHeaderSize, {0x7C, 0x00, 0, 0}), red));
    EXPECT_EQ(red.rgba, (std::vector<unsigned char>{248, 0, 0, 255}));

    // An 8-bit bitmap with colours used 0 reads its pixels 2048 bytes after the header; its
    // rows are bottom-up, or top-down when the height is negative.
    std::vector<unsigned char> table(1024, 0);
    table[4 * 7 + 2] = 90;  // entry 7: red 90
    table[4 * 9 + 0] = 60;  // entry 9: blue 60
    std::vector<unsigned char> const rows = {7, 0, 0, 0, 9, 0, 0, 0};
    struct Case {
        std::int64_t height;
        std::vector<unsigned char> rgba;
    };
    Case const cases[] = {
        {2, {0, 0, 60, 255, 90, 0, 0, 255}},   // bottom-up: the second row stored is the top one
        {-2, {90, 0, 0, 255, 0, 0, 60, 255}},  // top-down: the first row stored is the top one
    };
    for (Case const& c : cases) {
        PasteboardImage image;
        ASSERT_TRUE(clipboard::Clipboard_DIBToIMG(hostBitmap(1, c.height, 8, 0, table, BitmapHeaderSize + 2048, rows), image));
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.rgba, c.rgba) << c.height;
    }
}

// A file ImageMagick wrote, its rows turned top-down under a negative height: the same
// picture as ImageMagick reads from the file.
TEST(ClipboardBitmap, TopDownRowsDecodeToThePictureImageMagickReads)
{
    ScratchDirectory scratch;
    std::string const path = scratch.path("bottom-up.bmp");
    toolOutput({"convert", "-size", "3x4", "gradient:red-blue", "-type", "TrueColor", "-compress", "None", "BMP3:" + path});
    BmpFile bmp = parseBmp(readFileBytes(path));
    ASSERT_GT(bmp.height, 0);
    size_t stride = bmp.rows.size() / static_cast<size_t>(bmp.height);
    std::vector<unsigned char> topDown;
    for (int row = bmp.height - 1; row >= 0; --row)
        topDown.insert(topDown.end(), bmp.rows.begin() + static_cast<long>(row * stride),
                       bmp.rows.begin() + static_cast<long>((row + 1) * stride));
    bmp.rows = topDown;
    bmp.height = -bmp.height;
    PasteboardImage image;
    ASSERT_TRUE(clipboard::Clipboard_DIBToIMG(hostFormOf(bmp), image));
    EXPECT_EQ(image.height, 4);
    EXPECT_EQ(image.rgba, rgbaByImageMagick(path));
}

TEST(ClipboardBitmap, BitmapsThatDoNotHoldTogetherAreRefused)
{
    std::vector<unsigned char> row = {1, 2, 3, 0};
    struct Case {
        char const* what;
        std::vector<unsigned char> dib;
    };
    std::vector<unsigned char> shortHeader(79, 0);
    std::vector<unsigned char> hugeHeader = hostBitmap(1, 1, 24, 0, {}, BitmapHeaderSize, row);
    put(hugeHeader, 0, 1u << 30, 8);
    for (Case const& c : {Case{"shorter than its header", shortHeader},
                          Case{"rows past the end", hostBitmap(1, 2, 24, 0, {}, BitmapHeaderSize, row)},
                          Case{"wide rows past the end", hostBitmap(0x7FFFFFFF, 1, 32, 0, {}, BitmapHeaderSize, row)},
                          Case{"tall rows past the end", hostBitmap(1, INT64_MAX, 32, 0, {}, BitmapHeaderSize, row)},
                          Case{"header size past the end", hugeHeader},
                          Case{"no width", hostBitmap(0, 1, 24, 0, {}, BitmapHeaderSize, row)},
                          Case{"colour table past the end", hostBitmap(1, 1, 8, std::uint64_t(1) << 40, {}, BitmapHeaderSize, row)},
                          Case{"two bits a pixel", hostBitmap(1, 1, 2, 0, {}, BitmapHeaderSize, row)},
                          Case{"no bits", hostBitmap(1000000, 1000000, 0, 0, {}, BitmapHeaderSize, row)}}) {
        PasteboardImage image;
        image.width = 9;
        EXPECT_FALSE(clipboard::Clipboard_DIBToIMG(c.dib, image)) << c.what;
        EXPECT_EQ(image.width, 9) << c.what;
    }

    // An index beyond the colours the table holds is black, never a byte past the table.
    std::vector<unsigned char> twoColours = {1, 1, 1, 0, 2, 2, 2, 0};
    PasteboardImage image;
    ASSERT_TRUE(clipboard::Clipboard_DIBToIMG(
        hostBitmap(2, 1, 8, 2, twoColours, BitmapHeaderSize + 16, {1, 200, 0, 0}), image));
    EXPECT_EQ(image.rgba, (std::vector<unsigned char>{2, 2, 2, 255, 0, 0, 0, 255}));
}

}  // namespace
