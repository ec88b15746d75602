/*
 * Reads a BMP's header fields by fixed byte offset, then takes the palette from between the
 * headers and the pixels. The pixel data stays as stored, still compressed and in file row order,
 * while the expected pixels come from the .rgba file beside it.
 */
#include "tests/dc/support/BmpFixture.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

unsigned int u32(const std::vector<unsigned char>& b, size_t at)
{
    // The top byte is widened first: as an int, 0x80 shifted by 24 would overflow.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<unsigned int>(b[at + 3]) << 24;
}

unsigned int u16(const std::vector<unsigned char>& b, size_t at) { return b[at] | b[at + 1] << 8; }

} // namespace

std::vector<unsigned char> loadDataFile(const std::string& name)
{
    std::ifstream in("data/" + name, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture data/" + name);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

BmpFixture loadBmpFixture(const std::string& name)
{
    const std::vector<unsigned char> file = loadDataFile(name + ".bmp");
    BmpFixture f;
    const unsigned int offset = u32(file, 10);
    const unsigned int infoSize = u32(file, 14);
    f.width = static_cast<int>(u32(file, 18));
    f.height = static_cast<int>(u32(file, 22));
    f.bitsPerPixel = u16(file, 28);
    const unsigned int bmpCompression = u32(file, 30);
    // BMP numbers RLE8 as 1 and RLE4 as 2, the reverse of the display's codes.
    f.compression = bmpCompression == 1 ? 2 : bmpCompression == 2 ? 1 : 0;
    // Entries are stored blue, green, red, unused: bytes 10 20 30 00 (hex) become 0x102030.
    for (size_t at = 14 + infoSize; at + 4 <= offset; at += 4)
        f.palette.push_back(file[at + 2] | file[at + 1] << 8 | file[at] << 16);
    f.data.assign(file.begin() + offset, file.end());
    f.rgba = loadDataFile(name + ".rgba");
    return f;
}
