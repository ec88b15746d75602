// The image decoders of gfxSurfaceRIP: uncompressed rows at 1 to 32 bits per pixel and the two
// run-length encodings, into 32-bit opaque pixels.

#include "dc/RIP/gfxSurfaceRIP.h"

#include <algorithm>

namespace {

constexpr uint32_t Opaque = 0xFF000000;

uint32_t fromBGR(const unsigned char* p) { return (p[0] << 16 | p[1] << 8 | p[2]) | Opaque; }

uint32_t from555(const unsigned char* p)
{
    const unsigned int v = p[0] | p[1] << 8;
    return (((v >> 10) & 31) * 8) | ((((v >> 5) & 31) * 8) << 8) | (((v & 31) * 8) << 16) | Opaque;
}

} // namespace

void gfxSurfaceRIP::putPixel(uint32_t* buffer, long stride, long column, long row, uint32_t color)
{
    reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(buffer) + row * stride)[column] = color | Opaque;
}

namespace {

// Walks the stored rows of an uncompressed image: row r of the data is picture row
// |height| - 1 - r for a positive height and r for a negative one. pixel(row, x) gives the colour
// of pixel x of a stored row; a row is decoded when the data holds pixelBytes of it.
template <typename Pixel>
void decodeRows(long height, const unsigned char* data, size_t length, uint32_t* pixels, long width, long rowBytes,
                long pixelBytes, Pixel pixel)
{
    const long rows = height < 0 ? -height : height;
    for (long r = 0; r < rows; ++r) {
        const size_t offset = static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
        if (data == nullptr || offset > length || length - offset < static_cast<size_t>(pixelBytes))
            return;
        const unsigned char* row = data + offset;
        uint32_t* target = pixels + (height > 0 ? rows - 1 - r : r) * width;
        for (long x = 0; x < width; ++x)
            target[x] = pixel(row, x) | Opaque;
    }
}

} // namespace

void gfxSurfaceRIP::SetImageBits_1(long height, const unsigned char* data, size_t length, const Target& target,
                                   const Palette& palette)
{
    const long w = target.width;
    decodeRows(height, data, length, target.pixels, w, (w + 31) / 32 * 4, (w + 7) / 8,
               [&](const unsigned char* row, long x) { return palette[(row[x / 8] >> (7 - x % 8)) & 1]; });
}

void gfxSurfaceRIP::SetImageBits_4(long height, const unsigned char* data, size_t length, const Target& target,
                                   const Palette& palette)
{
    const long w = target.width;
    decodeRows(height, data, length, target.pixels, w, (w + 7) / 8 * 4, (w + 1) / 2, [&](const unsigned char* row, long x) {
        return palette[x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15];
    });
}

void gfxSurfaceRIP::SetImageBits_8(long height, const unsigned char* data, size_t length, const Target& target,
                                   const Palette& palette)
{
    const long w = target.width;
    decodeRows(height, data, length, target.pixels, w, (w + 3) & ~3L, w,
               [&](const unsigned char* row, long x) { return palette[row[x]]; });
}

void gfxSurfaceRIP::SetImageBits_16(long height, const unsigned char* data, size_t length, const Target& target)
{
    const long w = target.width;
    decodeRows(height, data, length, target.pixels, w, (2 * w + 2) & ~3L, 2 * w,
               [](const unsigned char* row, long x) { return from555(row + 2 * x); });
}

void gfxSurfaceRIP::SetImageBits_24(long height, const unsigned char* data, size_t length, const Target& target)
{
    const long w = target.width;
    decodeRows(height, data, length, target.pixels, w, (3 * w + 3) & ~3L, 3 * w,
               [](const unsigned char* row, long x) { return fromBGR(row + 3 * x); });
}

void gfxSurfaceRIP::SetImageBits_32(long height, const unsigned char* data, size_t length, const Target& target)
{
    const long w = target.width;
    decodeRows(height, data, length, target.pixels, w, 4 * w, 4 * w,
               [](const unsigned char* row, long x) { return fromBGR(row + 4 * x); });
}

void gfxSurfaceRIP::SetImageBits_RLE8(long height, const unsigned char* data, size_t length, const Target& target,
                                      const Palette& palette)
{
    decodeRunLength(height, data, length, target, palette, false);
}

void gfxSurfaceRIP::SetImageBits_RLE4(long height, const unsigned char* data, size_t length, const Target& target,
                                      const Palette& palette)
{
    decodeRunLength(height, data, length, target, palette, true);
}

void gfxSurfaceRIP::decodeRunLength(long height, const unsigned char* data, size_t length, const Target& target,
                                    const Palette& palette, bool fourBit)
{
    if (height <= 0 || data == nullptr)
        return;
    long row = height - 1;
    long column = 0;
    const long width = target.width;
    // The part of count pixels from the column that lies on the current row of the picture.
    auto span = [&](long count) -> long {
        if (row >= target.height || column >= width)
            return 0;
        return std::min(count, width - column);
    };
    // In 4-bit data a run that passes the end of a row goes on at the start of the row above
    // (the top row stays the top row). The move waits for what comes next: an end-of-line code
    // after a row filled to its end drops it, so that the row above is not skipped; a delta or a
    // further pixel makes it first, so that the delta counts from the start of the row above.
    bool rowFilled = false;
    auto moveToRowAbove = [&] {
        column = 0;
        if (row > 0)
            --row;
        rowFilled = false;
    };
    auto put4 = [&](unsigned int index) {
        if (column >= width)
            moveToRowAbove();
        if (row < target.height)
            putPixel(target.pixels, 4 * width, column, row, palette[index]);
        ++column;
        rowFilled = column == width;
    };
    size_t p = 0;
    while (row >= 0 && length - p >= 2) {
        const unsigned int count = data[p];
        const unsigned int value = data[p + 1];
        p += 2;
        if (count > 0) {
            if (fourBit) {
                for (unsigned int i = 0; i < count; ++i)
                    put4(i % 2 == 0 ? value >> 4 : value & 15);
            } else {
                // One fill per run, cut off at the row's end.
                if (const long n = span(count); n > 0)
                    std::fill_n(target.pixels + row * width + column, n, palette[value]);
                column += count;
            }
        } else if (value == 0) {
            --row;
            column = 0;
            rowFilled = false;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (length - p < 2)
                return;
            if (rowFilled)
                moveToRowAbove();
            column += data[p];
            row -= data[p + 1];
            p += 2;
        } else {
            const size_t bytes = fourBit ? (value + 1) / 2 : value;
            const size_t present = std::min(bytes, length - p);
            if (fourBit) {
                for (unsigned int i = 0; i < value && i / 2 < present; ++i)
                    put4(i % 2 == 0 ? data[p + i / 2] >> 4 : data[p + i / 2] & 15);
            } else {
                const long n = span(static_cast<long>(present));
                for (long i = 0; i < n; ++i)
                    target.pixels[row * width + column + i] = palette[data[p + static_cast<size_t>(i)]];
                column += static_cast<long>(present);
            }
            if (present < bytes)
                return;
            p += bytes;
            if (p % 2 != 0)
                ++p;
        }
        if (p > length)
            return;
    }
}
