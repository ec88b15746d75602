// The picture files that other programs put on the clipboard: BMP files made by ImageMagick
// decode pixel for pixel, and BMP headers that lie about the picture are refused before SDL makes
// a surface of the size they claim.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pasteboard/PictureFiles.h"
#include "tests/Components_Clipboard/support/BmpFiles.h"
#include "tests/Components_Clipboard/support/SdlAllocationWatch.h"
#include "tests/support/Tools.h"

namespace {

// Far below what any of the lying headers claims, far above what their files hold.
constexpr std::size_t AllocationBound = 4u << 20;

// A BMP with the old 12-byte header.
std::vector<std::uint8_t> coreBmp(std::uint16_t width, std::uint16_t height, int depth, std::size_t pixelBytes)
{
    // 26 bytes precede the pixels: the 14-byte file header and the 12-byte picture header. The
    // same 26 goes into the pixel offset at byte 10.
    std::vector<std::uint8_t> file(26 + pixelBytes, 0);
    file[0] = 'B';
    file[1] = 'M';
    putLittleEndian(file, 2, static_cast<std::int64_t>(file.size()), 4);
    putLittleEndian(file, 10, 26, 4);
    putLittleEndian(file, 14, 12, 4);
    // Width and height are 16-bit fields in this header, so 65535 is the largest size it can
    // claim.
    putLittleEndian(file, 18, width, 2);
    putLittleEndian(file, 20, height, 2);
    putLittleEndian(file, 22, 1, 2);
    putLittleEndian(file, 24, depth, 2);
    return file;
}

struct LyingFile {
    char const* what;
    std::vector<std::uint8_t> file;
};

std::vector<LyingFile> lyingFiles()
{
    // The 16 pixel bytes are exactly what 2 x 2 at 24 bits needs (6 bytes a row, padded to 8), so
    // only the offset of 4096 in a 70-byte file is wrong.
    std::vector<std::uint8_t> offsetPastEnd = bmpFile(2, 2, 24, 16);
    putLittleEndian(offsetPastEnd, 10, 4096, 4);
    std::vector<std::uint8_t> unknownHeader = bmpFile(2, 2, 24, 16);
    putLittleEndian(unknownHeader, 14, 20, 4);
    // 30 bytes end 16 bytes into the 40-byte header, after the depth and before the compression
    // field.
    std::vector<std::uint8_t> headerCut = bmpFile(2, 2, 24, 0);
    headerCut.resize(30);
    // Each entry should fail for the one reason it names. The short file has rows of 9 bytes
    // padded to 12, so 4 rows need 48 bytes and it holds 36. The depth cases carry 256 bytes,
    // enough even for 4 x 4 at 64 bits (128 bytes), so a shortage of pixels cannot be what refuses
    // them.
    return {
        {"16000 x 16000 at 32 bits in 70 bytes", bmpFile(16000, 16000, 32, 16)},
        {"16000 x 16000 at 24 bits, top-down", bmpFile(16000, -16000, 24, 16)},
        {"16000 x 16000 run-length coded", bmpFile(16000, 16000, 8, 16, 1)},
        {"the old header at 65535 x 65535", coreBmp(65535, 65535, 24, 16)},
        {"4000 x 4000 at 24 bits without its rows", bmpFile(4000, 4000, 24, 16)},
        {"4000 x 4000 top-down without its rows", bmpFile(4000, -4000, 24, 16)},
        {"3 x 4 at 24 bits, one padded row short", bmpFile(3, 4, 24, 3 * 12)},
        {"1000 x 1000 with bit masks, no rows", bmpFile(1000, 1000, 32, 12, 3)},
        {"pixels past the end of the file", offsetPastEnd},
        {"no width", bmpFile(0, 4, 24, 64)},
        {"a negative width", bmpFile(-4, 4, 24, 64)},
        {"no height", bmpFile(4, 0, 24, 64)},
        {"depth 0", bmpFile(4, 4, 0, 256)},
        {"depth 3", bmpFile(4, 4, 3, 256)},
        {"depth 7", bmpFile(4, 4, 7, 256)},
        {"depth 64", bmpFile(4, 4, 64, 256)},
        {"a header of 20 bytes", unknownHeader},
        {"a header cut short", headerCut},
        {"not a BMP", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"nothing", {}},
    };
}

TEST(PictureFiles, LyingBmpHeadersAreRefusedBeforeAnySurfaceIsMade)
{
    for (LyingFile const& lying : lyingFiles()) {
        // A new watch for each file, set up before the decode, ties the largest allocation to the
        // file named in the message.
        SdlAllocationWatch watch;
        EXPECT_FALSE(decodeBmp(lying.file)) << lying.what;
        EXPECT_LT(watch.largest(), AllocationBound) << lying.what;
    }
}

// A picture whose every pixel differs in every channel, the width odd so that rows are padded.
std::vector<std::uint8_t> rgbPicture(int width, int height)
{
    // At 5 x 3 no value leaves the range of a byte: the last pixel (x 4, y 2) is 162, 140, 188.
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(40 * x + y), static_cast<std::uint8_t>(200 - 30 * y),
                                   static_cast<std::uint8_t>(17 * x + 60 * y)});
    return rgb;
}

std::vector<std::uint8_t> withOpaqueAlpha(std::vector<std::uint8_t> const& rgb)
{
    // Takes three bytes at a time, so the input must hold whole pixels; 15 pixels grow from 45 to
    // 60 bytes.
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return rgba;
}

// ImageMagick's BMP files (24 bits, a palette (4 bits here), a palette run-length coded, 32 bits
// with bit masks) decode to the picture they were made from; the 24-bit file stored top-down
// (rows reversed, height negated) too.
TEST(PictureFiles, BmpFilesMadeByImageMagickDecodeExactly)
{
    constexpr int Width = 5;
    constexpr int Height = 3;
    ScratchDirectory folder;
    std::vector<std::uint8_t> const rgb = rgbPicture(Width, Height);
    // The raw file has no header, so convert has to be told its size and depth.
    writeFileBytes(folder.path("picture.rgb"), rgb);
    std::string const size = std::to_string(Width) + "x" + std::to_string(Height);
    struct Made {
        char const* what;
        std::vector<std::string> options;
        std::string output;
    };
    // The prefix before the colon picks ImageMagick's writer: bmp3 keeps to the 40-byte header,
    // while bmp may write a longer one with an alpha mask.
    for (Made const& made : {Made{"24 bits", {}, "bmp3:" + folder.path("24.bmp")},
                             Made{"palette", {"-type", "Palette"}, "bmp3:" + folder.path("8.bmp")},
                             Made{"run-length coded", {"-type", "Palette", "-compress", "RLE"},
                                  "bmp3:" + folder.path("rle.bmp")},
                             Made{"32 bits", {"-alpha", "on"}, "bmp:" + folder.path("32.bmp")}}) {
        // Order matters to convert: size and depth must come before the raw input they describe,
        // the options after it act on the picture read, and the output is last.
        std::vector<std::string> command{"convert", "-size", size, "-depth", "8", "rgb:" + folder.path("picture.rgb")};
        command.insert(command.end(), made.options.begin(), made.options.end());
        command.push_back(made.output);
        toolOutput(command);
        // Cuts at the first colon, which ends the format prefix, leaving the plain path.
        std::vector<std::uint8_t> const file = readFileBytes(made.output.substr(made.output.find(':') + 1));
        std::optional<PasteboardImage> const image = decodeBmp(file);
        ASSERT_TRUE(image) << made.what;
        EXPECT_EQ(image->width, Width) << made.what;
        EXPECT_EQ(image->height, Height) << made.what;
        EXPECT_EQ(image->rgba, withOpaqueAlpha(rgb)) << made.what;
    }

    std::vector<std::uint8_t> bottomUp = readFileBytes(folder.path("24.bmp"));
    // The row length below assumes three bytes a pixel.
    ASSERT_EQ(bottomUp[28], 24);
    // The low two bytes of the offset are enough for a file this small.
    std::size_t const pixelsAt = bottomUp[10] | bottomUp[11] << 8;
    // Rows are padded to a multiple of 4: 15 bytes become 16.
    std::size_t const row = (Width * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> topDown(bottomUp.begin(), bottomUp.begin() + static_cast<std::ptrdiff_t>(pixelsAt));
    // The file's last row is the picture's top one, so copying from the end puts the top row
    // first.
    for (int y = Height - 1; y >= 0; --y) {
        auto const from = bottomUp.begin() + static_cast<std::ptrdiff_t>(pixelsAt + row * static_cast<std::size_t>(y));
        topDown.insert(topDown.end(), from, from + static_cast<std::ptrdiff_t>(row));
    }
    putLittleEndian(topDown, 22, -Height, 4);
    std::optional<PasteboardImage> const image = decodeBmp(topDown);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba, withOpaqueAlpha(rgb));
}

}  // namespace
